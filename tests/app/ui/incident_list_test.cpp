// The incident list dialog on a real X display: its rows in rank order,
// double-click and Enter asking to play the incident, and the threshold
// typed by the user filtering the list, kept in Player.ini, and asking for a
// new survey when it goes under the survey's.
#include "incident_list.h"

#include "qt_test_env.h"
#include "xvfb_server.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTemporaryDir>
// Mouse input through the window, as the platform delivers it: the double
// click is synthesised from two clicks, as a user's is.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dashview {
namespace {

// 2024-05-17 08:30:00 as if UTC.
constexpr int64_t kMorningMs = 1'715'934'600'000;

IncidentSurvey Survey(double thresholdG, std::vector<double> peaks) {
    IncidentSurvey survey;
    survey.thresholdG = thresholdG;
    survey.trips.push_back({QStringLiteral("Morning drive"), {"20240517_083000_NF", "20240517_083100_NF"}, {}});
    int32_t offset = 1000;
    for (double g : peaks) {
        survey.trips[0].incidents.push_back({1, offset, kMorningMs + 60'000 + offset, g});
        offset += 5000;
    }
    return survey;
}

class IncidentListTest : public ::testing::Test {
protected:
    void SetUp() override {
        DISPLAYTEST_REQUIRE_DISPLAY();
        res::SetLanguage(res::LANG_ENGLISH);
        ASSERT_TRUE(dir_.isValid());
        ini_ = dir_.filePath(QStringLiteral("Player.ini"));
        ASSERT_TRUE(WriteIncidentThreshold(ini_, 0.3));
        dialog_ = std::make_unique<IncidentListDialog>(nullptr, ini_);
        dialog_->SetPlayHandler(
            [this](size_t trip, const Incident &incident) { played_.emplace_back(trip, incident); });
        dialog_->SetSurveyHandler([this](double g) { surveys_.push_back(g); });
        // Peaks 0.35, 0.9, 0.5 at offsets 1000, 6000, 11000 of the second recording.
        dialog_->SetSurvey(Survey(0.3, {0.35, 0.9, 0.5}));
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    QTreeWidget *List() const { return dialog_->List(); }
    QDoubleSpinBox *Spin() const { return dialog_->findChild<QDoubleSpinBox *>(QStringLiteral("IncidentThreshold")); }
    QStringList Column(int column) const {
        QStringList texts;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            texts.append(List()->topLevelItem(i)->text(column));
        return texts;
    }
    // Types a threshold as the user does, ending it with Enter.
    void TypeThreshold(const char *text) {
        Spin()->setFocus();
        Spin()->selectAll();
        QTest::keyClicks(Spin(), QString::fromLatin1(text));
        QTest::keyClick(Spin(), Qt::Key_Return);
    }

    QTemporaryDir dir_;
    QString ini_;
    std::unique_ptr<IncidentListDialog> dialog_;
    std::vector<std::pair<size_t, Incident>> played_;
    std::vector<double> surveys_;
};

TEST_F(IncidentListTest, RowsByPeakAndActivatingOneAsksToPlayIt) {
    EXPECT_EQ(Column(2), (QStringList{"0.90 g", "0.50 g", "0.35 g"}));
    EXPECT_EQ(Column(1), (QStringList{"08:31:06", "08:31:11", "08:31:01"}));
    EXPECT_EQ(Column(0).first(), QStringLiteral("20240517_083100_NF"));
    EXPECT_EQ(Column(3).first(), QStringLiteral("Morning drive"));

    const QRect second = List()->visualItemRect(List()->topLevelItem(1));
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(played_.size(), 1u);
    EXPECT_EQ(played_[0].first, 0u);
    EXPECT_EQ(played_[0].second.offsetMs, 11'000);
    EXPECT_EQ(played_[0].second.part, 1u);

    List()->setFocus();
    List()->setCurrentItem(List()->topLevelItem(2));
    QTest::keyClick(List(), Qt::Key_Return);
    ASSERT_EQ(played_.size(), 2u);
    EXPECT_EQ(played_[1].second.offsetMs, 1000);
    EXPECT_TRUE(dialog_->isVisible()) << "Enter plays; it does not close the list";
}

TEST_F(IncidentListTest, TheThresholdFiltersIsKeptAndUnderTheSurveysAsksForANewOne) {
    EXPECT_DOUBLE_EQ(dialog_->Threshold(), 0.3) << "read from Player.ini";
    TypeThreshold("0.6");
    EXPECT_EQ(Column(2), (QStringList{"0.90 g"}));
    EXPECT_DOUBLE_EQ(ReadIncidentThreshold(ini_), 0.6);
    EXPECT_TRUE(surveys_.empty());
    EXPECT_TRUE(dialog_->isVisible());

    TypeThreshold("0.2");
    EXPECT_EQ(surveys_, std::vector<double>{0.2});
    EXPECT_EQ(Column(2).size(), 3);
    EXPECT_TRUE(dialog_->Note().contains(QStringLiteral("0.30 g"))) << dialog_->Note().toStdString();
    EXPECT_TRUE(dialog_->findChild<QLabel *>(QStringLiteral("IncidentNote"))->isVisible());

    // The new survey's lighter jolts join the list and the note goes.
    dialog_->SetSurvey(Survey(0.2, {0.35, 0.9, 0.5, 0.22}));
    EXPECT_EQ(Column(2), (QStringList{"0.90 g", "0.50 g", "0.35 g", "0.22 g"}));
    EXPECT_TRUE(dialog_->Note().isEmpty());

    TypeThreshold("2");
    EXPECT_TRUE(Column(2).isEmpty());
    EXPECT_TRUE(dialog_->Note().contains(QStringLiteral("2.00 g"))) << "an empty list says why";
}

TEST_F(IncidentListTest, AThresholdThatCannotBeSavedIsSaid) {
    // A plain file where the settings folder should be.
    dialog_ = std::make_unique<IncidentListDialog>(nullptr, ini_ + QStringLiteral("/Player.ini"));
    dialog_->SetSurvey(Survey(0.3, {0.9}));
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    EXPECT_DOUBLE_EQ(dialog_->Threshold(), kDefaultIncidentG);
    TypeThreshold("0.5");
    EXPECT_TRUE(dialog_->Note().contains(QStringLiteral("could not be saved"))) << dialog_->Note().toStdString();
    EXPECT_EQ(Column(2), (QStringList{"0.90 g"})) << "it holds for now";
}

} // namespace
} // namespace dashview
