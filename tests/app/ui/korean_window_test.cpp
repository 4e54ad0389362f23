// A window in Korean: the words drawn into the skin (filters, the grid's
// pane captions) and the standard buttons of its questions are Korean too.
#include "window_fixture.h"

#include "pane_geometry.h"
#include "string_table.h"
#include "wnd_screen_base.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <map>

namespace dashview::uitest {
namespace {

// Makes windows in one language after another and compares what they show. WordedParts returns
// pictures of the controls with drawn words, so the artwork is compared as pixels, without knowing
// the words. ButtonTexts reads a message box that has no tie to the window, so the window's
// language must have taken effect for the whole application.
class KoreanWindowTest : public WindowTest {
protected:
    // The language is shared by the process, and Korean would carry over into later tests.
    void TearDown() override {
        WindowTest::TearDown();
        res::SetLanguage(res::LANG_ENGLISH);
    }

    // What the worded parts of a window in `language` look like.
    std::map<int, QImage> WordedParts(const QString &language) {
        CDashviewDlg &w = MakeWindow(language);
        std::map<int, QImage> parts;
        for (int id : {IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED})
            parts[id] = w.Control(id)->grab().toImage();
        CWndScreenBase *area = w.VideoArea();
        parts[IDW_VIDEO_AREA] = area->grab(LayoutPanes(area->width(), area->height(), 0, -1).fixedPicture).toImage();
        // The pictures are copies and outlive the window, which must go before one in another
        // language is made.
        window_.reset();
        return parts;
    }

    // The box is never shown: its standard buttons have their texts as soon as it is built.
    static std::map<QMessageBox::StandardButton, QString> ButtonTexts() {
        QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        std::map<QMessageBox::StandardButton, QString> texts;
        for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
            texts[b] = box.button(b)->text();
        return texts;
    }
};

TEST_F(KoreanWindowTest, FiltersAndPaneCaptionsAreDrawnInTheChosenLanguage) {
    const auto english = WordedParts(QStringLiteral("English"));
    const auto korean = WordedParts(QStringLiteral("Korean"));
    for (const auto &[id, image] : english) {
        ASSERT_FALSE(image.isNull()) << id;
        // Images of different sizes are unequal anyway, so without this check the next one could
        // pass with the words unchanged.
        EXPECT_EQ(image.size(), korean.at(id).size()) << id;
        EXPECT_NE(image, korean.at(id)) << "control " << id << " still shows English words";
    }
    // Back in English, the English artwork again (nothing kept from Korean).
    EXPECT_EQ(WordedParts(QStringLiteral("English")), english);
}

TEST_F(KoreanWindowTest, QuestionsHaveKoreanYesNoOkAndCancel) {
    // Only the window's effect on the language is needed here, so the returned reference is
    // dropped.
    MakeWindow(QStringLiteral("Korean"));
    const auto korean = ButtonTexts();
    EXPECT_EQ(korean.at(QMessageBox::Yes), QString::fromUtf8("예(&Y)"));
    EXPECT_EQ(korean.at(QMessageBox::No), QString::fromUtf8("아니요(&N)"));
    EXPECT_EQ(korean.at(QMessageBox::Ok), QString::fromUtf8("확인"));
    EXPECT_EQ(korean.at(QMessageBox::Cancel), QString::fromUtf8("취소"));
    window_.reset();

    MakeWindow(QStringLiteral("English"));
    const auto english = ButtonTexts();
    EXPECT_EQ(english.at(QMessageBox::Yes), QStringLiteral("&Yes"));
    EXPECT_EQ(english.at(QMessageBox::Cancel), QStringLiteral("Cancel"));
}

} // namespace
} // namespace dashview::uitest
