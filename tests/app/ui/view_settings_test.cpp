// How speeds and GPS times are shown, kept in Player.ini: what a hand-edited
// file gives, and a choice written beside the other keys.
#include "view_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace dashview {
namespace {

TEST(ViewSettings, ReadFromThePlayerSectionWithSoundDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString none = dir.filePath(QStringLiteral("none.ini"));
    EXPECT_EQ(ReadSpeedUnit(none), SpeedUnit::Kmh) << "no file";
    EXPECT_EQ(ReadGpsZone(none), GpsZone{}) << "no file";

    const struct {
        const char *lines;
        SpeedUnit unit;
        GpsZone zone;
    } cases[] = {
        {"SpeedUnit=mph\nGpsTimeZone=System\n", SpeedUnit::Mph, {GpsZone::Kind::System, 0}},
        {"SpeedUnit=km/h\nGpsTimeZone=-03:30\n", SpeedUnit::Kmh, {GpsZone::Kind::Fixed, -210}},
        {"SpeedUnit=knots\nGpsTimeZone=+15:00\n", SpeedUnit::Kmh, {}},
        {"SpeedUnit=\nGpsTimeZone=Asia/Seoul\n", SpeedUnit::Kmh, {}},
    };
    // A file of its own per case: QSettings keeps what it read of a file and
    // may miss a rewrite made behind its back within the same moment.
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("Player%1.ini").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[PLAYER]\nLanguage=Korean\n") + c.lines);
        file.close();
        EXPECT_EQ(ReadSpeedUnit(path), c.unit) << c.lines;
        EXPECT_EQ(ReadGpsZone(path), c.zone) << c.lines;
    }
}

TEST(ViewSettings, AChoiceIsWrittenBesideTheOtherKeys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("Player.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[PLAYER]\nLanguage=Korean\n");
    }
    ASSERT_TRUE(WriteSpeedUnit(ini, SpeedUnit::Mph));
    ASSERT_TRUE(WriteGpsZone(ini, {GpsZone::Kind::Fixed, 345}));
    EXPECT_EQ(ReadSpeedUnit(ini), SpeedUnit::Mph);
    EXPECT_EQ(ReadGpsZone(ini), (GpsZone{GpsZone::Kind::Fixed, 345}));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Language=Korean")) << "the other keys stay";
    EXPECT_TRUE(text.contains("SpeedUnit=mph") && text.contains("GpsTimeZone=+05:45")) << text.toStdString();
    // Under a plain file no folder can be made: the failure is told.
    EXPECT_FALSE(WriteSpeedUnit(ini + QStringLiteral("/Player.ini"), SpeedUnit::Kmh));
    EXPECT_FALSE(WriteGpsZone(ini + QStringLiteral("/Player.ini"), {}));
}

} // namespace
} // namespace dashview
