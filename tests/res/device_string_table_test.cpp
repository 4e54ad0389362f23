// The settings and format dialogs' texts: one entry per id, in order, both
// languages present with the same placeholders, reached through LoadString.
#include "device_string_table.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace dashview::res {
namespace {

QStringList Placeholders(const QString &text) {
    QStringList found;
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    for (const auto &match : marker.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

TEST(DeviceStringTableTest, EveryIdHasBothLanguagesInOrder) {
    const auto texts = DeviceTexts();
    ASSERT_EQ(int(texts.size()), IDS_DEVICE_END - IDS_SETTINGS_TITLE);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].english);
        EXPECT_EQ(texts[i].id, IDS_SETTINGS_TITLE + int(i));
        const QString english = LoadString(texts[i].id, LANG_ENGLISH);
        const QString korean = LoadString(texts[i].id, LANG_KOREAN);
        EXPECT_FALSE(english.isEmpty());
        EXPECT_FALSE(korean.isEmpty());
        EXPECT_EQ(Placeholders(english), Placeholders(korean));
    }
    EXPECT_TRUE(LoadString(IDS_DEVICE_END).isEmpty());
}

TEST(DeviceStringTableTest, FixedTextsOfTheDashcamSoftware) {
    EXPECT_EQ(LoadString(IDS_M_SAVED, LANG_ENGLISH), QStringLiteral("Setup file has been saved successfully."));
    EXPECT_EQ(LoadString(IDS_M_LOAD_RECORD, LANG_ENGLISH),
              QStringLiteral("Can not load record setup file.\nSetting values will be set with default value."));
    // The step that creates the FAT32 partition keeps its old English text.
    EXPECT_EQ(LoadString(IDS_F_STEP_FAT, LANG_ENGLISH), QStringLiteral("Deleting Brix partition completed."));
    EXPECT_EQ(LoadString(IDS_F_ERR_UNKNOWN, LANG_ENGLISH), QStringLiteral("[ERROR] Unknown reason."));
}

} // namespace
} // namespace dashview::res
