// The Down button: playback stops and the selected slot goes through the
// backup dialog to the PC.
#include "window_fixture.h"

#include "string_table.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace dashview::uitest {
namespace {

TEST_F(WindowTest, DownStopsPlaybackAndCopiesTheSelectedSlot) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    const std::string card = dir_.filePath(QStringLiteral("card.img")).toStdString();
    // The test works on its own copy of the demo card; --sparse=always keeps runs of zeros in the
    // image from taking up disk space.
    ASSERT_EQ(std::system(("cp --sparse=always '" + DemoDir() + "/card.img' '" + card + "'").c_str()), 0);
    OpenCard(card);
    const std::vector<std::string> counts = ChannelTexts();
    // Looks for a slot with three channels, because the file names and the count checked at the
    // end depend on that number.
    const auto three = std::find(counts.begin(), counts.end(), "3");
    ASSERT_NE(three, counts.end());
    const int row = int(three - counts.begin());
    SelectRow(row);
    const std::string key = ListTexts()[size_t(row)];
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return w.Engine().GetState() == STATE_PLAYING; }));

    backupFolder_ = dir_.filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backupFolder_));
    // The dialog runs modally inside the click: OK is pressed from its loop.
    int okClicks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CBackup *>(QApplication::activeModalWidget());
        // The timer fires every 20 ms, so it can come before the dialog is up or again after OK;
        // the conditions make it press exactly once, on a visible dialog.
        if (dialog && okClicks == 0 && dialog->isVisible()) {
            ++okClicks;
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        }
    });
    poll.start(20);
    Click(IDC_DOWN);
    poll.stop();

    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(w.Engine().GetState(), STATE_STOPPED);
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(asked_.back(), res::LoadString(res::IDS_BACKUP_DONE));
    EXPECT_EQ(backupProposals_.size(), 1u);
    const QStringList copies = QDir(backupFolder_).entryList(QDir::Files, QDir::Name);
    // A video and its .sha256 for each of three channels make six files, which the loop checks by
    // name; the other two are covered by the count alone.
    ASSERT_EQ(copies.size(), 8) << copies.join(QLatin1Char(' ')).toStdString();
    for (int channel = 1; channel <= 3; ++channel) {
        const QString name = QString::fromStdString(key) + QStringLiteral("_C%1.mp4").arg(channel);
        EXPECT_TRUE(copies.contains(name)) << name.toStdString();
        EXPECT_TRUE(copies.contains(name + QStringLiteral(".sha256"))) << name.toStdString();
    }
}

} // namespace
} // namespace dashview::uitest
