// Settings' Format while the window shows a card image: the image is offered,
// the erase question keeps Cancel as its default, and once the format ended
// nothing in the window holds the card.
#include "window_fixture.h"

#include "dlg_format_card.h"
#include "card_lock_probe.h"
#include "string_table.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace dashview::uitest {
namespace {

using testsupport::NobodyHolds;

TEST_F(WindowTest, FormattingTheShownCardImageLetsGoOfItWhenDone) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = MakeWindow();
    const std::string card = dir_.filePath(QStringLiteral("card.img")).toStdString();
    ASSERT_EQ(std::system(("cp --sparse=always '" + DemoDir() + "/card.img' '" + card + "'").c_str()), 0);
    OpenCard(card);
    ASSERT_FALSE(ListTexts().empty());

    // The dialogs run modally inside the call; the user's clicks come from here.
    const QString shown = QString::fromStdString(card) + QStringLiteral(" (Brix)");
    QStringList messages;
    bool offered = false, started = false, cancelIsDefault = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
            if (messages.isEmpty())
                cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
            messages << box->text();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto *dialog = qobject_cast<CDlgFormatCard *>(modal);
        if (!dialog || !dialog->isVisible() || dialog->Formatting())
            return;
        const int row = dialog->DriveList()->findText(shown);
        if (!started && row >= 0) {
            offered = started = true;
            dialog->DriveList()->setCurrentIndex(row);
            // Queued: the question it opens runs a loop of its own, which
            // this timer, still in its slot, would never reach.
            QMetaObject::invokeMethod(dialog->FormatButton(), &QPushButton::click, Qt::QueuedConnection);
        } else if (!started || messages.size() >= 2) {
            dialog->CloseButton()->click();
        }
    });
    user.start(20);
    w.OpenFormatDialog(&w, 1);
    user.stop();

    EXPECT_TRUE(offered) << "the card image shown in the window is offered";
    ASSERT_EQ(messages.size(), 2) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].startsWith(res::LoadString(res::IDS_F_CONFIRM)));
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_EQ(messages[1], res::LoadString(res::IDS_F_COMPLETED));
    EXPECT_TRUE(ListTexts().empty()) << "the card's old list is gone";
    EXPECT_EQ(w.Catalog().CardDevice(), nullptr);
    EXPECT_TRUE(NobodyHolds(card)) << "another program may have the card now";
}

} // namespace
} // namespace dashview::uitest
