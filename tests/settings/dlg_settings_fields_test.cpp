// The network page's text boxes through the settings dialog: typing that
// no more typing could mend is refused, a text still on its way is marked
// with the reason, and Save refuses a wrong field by name and writes
// nothing at all.
#include "settings_dialog_fixture.h"

#include "dlg_settings_network.h"
#include "text_field_check.h"
#include "x_tab_ctrl.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace dashview;

namespace {

QString S(int id) {
    return res::LoadString(id);
}
QString Name(int first, int second) {
    return S(first) + QStringLiteral(" ") + S(second);
}

// Types any characters, as an input method would hand them over one by one
// (QTest's key clicks know ASCII only).
void Type(QWidget *box, const QString &text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class SettingsFieldsTest : public SettingsDialogTest {
protected:
    // Both files on the card, NETWORK FUNCTION as given, the network file
    // changed by `change`; the dialog shown.
    std::unique_ptr<CDlgSettings> OpenWith(const std::function<void(NetworkSetup &)> &change, bool networkOn = true) {
        RecordSetup record = DefaultRecord();
        record.networkFunction = networkOn ? 1 : 0;
        PutSetup(kRecordSetupFile, record);
        NetworkSetup network = DefaultNetwork();
        change(network);
        PutSetup(kNetworkSetupFile, network);
        auto dialog = Open();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        messages.clear();
        return dialog;
    }
};

TEST_F(SettingsFieldsTest, TypingRefusesWhatNoMoreTypingCouldMend) {
    auto dialog = OpenWith([](NetworkSetup &) {});
    dialog->Tabs()->setCurrentIndex(1);
    CDlgSettingsNetwork *page = dialog->NetworkPage();
    QLineEdit *ip = page->CheckedBox(Name(res::IDS_N_TRACKING, res::IDS_N_IP));
    QLineEdit *port = page->CheckedBox(Name(res::IDS_N_TRACKING, res::IDS_N_PORT));
    ASSERT_TRUE(ip && port);
    QTest::keyClicks(ip, QStringLiteral("999.300.1.1"));
    EXPECT_EQ(ip->text(), QStringLiteral("99.30.1.1")) << "the third 9 and the last 0 were refused";
    QTest::keyClicks(port, QStringLiteral("70000abc"));
    EXPECT_EQ(port->text(), QStringLiteral("7000"));
    EXPECT_TRUE(ip->toolTip().isEmpty() && port->toolTip().isEmpty());

    // On its way to an address: kept, and marked with the reason.
    ip->clear();
    QTest::keyClicks(ip, QStringLiteral("192.168.1"));
    EXPECT_EQ(ip->text(), QStringLiteral("192.168.1"));
    EXPECT_EQ(ip->toolTip(), ProblemText(TextProblem::NotAnAddress, 17));
    EXPECT_NE(ip->palette().color(QPalette::Base), port->palette().color(QPalette::Base));
    QTest::keyClicks(ip, QStringLiteral(".20"));
    EXPECT_TRUE(ip->toolTip().isEmpty());
    EXPECT_EQ(ip->palette().color(QPalette::Base), port->palette().color(QPalette::Base));

    // A name counts its bytes: a Korean character takes three, and the
    // eleventh would pass the 32 the file keeps.
    QLineEdit *ssid = page->Ssid();
    Type(ssid, QStringLiteral("가나다라마바사아자차카타"));
    EXPECT_EQ(ssid->text(), QStringLiteral("가나다라마바사아자차")) << "30 bytes of 32";
}

TEST_F(SettingsFieldsTest, SaveRefusesAWrongFieldByNameAndWritesNoFile) {
    struct Case {
        QString name;
        std::function<void(NetworkSetup &)> change;
    };
    const Case cases[] = {
        {Name(res::IDS_N_TRACKING, res::IDS_N_IP),
         [](NetworkSetup &n) {
             std::strcpy(n.trackingIp, "999.300.1.1");
             std::strcpy(n.trackingPort, "5000");
         }},
        {Name(res::IDS_N_TRACKING, res::IDS_N_PORT),
         [](NetworkSetup &n) {
             std::strcpy(n.trackingIp, "10.0.0.1");
             std::strcpy(n.trackingPort, "70000abc");
         }},
        {Name(res::IDS_N_MEDIA, res::IDS_N_PORT), [](NetworkSetup &n) { std::strcpy(n.mediaIp, "10.0.0.2"); }},
        {Name(res::IDS_N_FOTA_FTP, res::IDS_N_IP), [](NetworkSetup &n) { std::strcpy(n.fotaPort, "21"); }},
        {S(res::IDS_N_IMEI), [](NetworkSetup &n) { std::strcpy(n.imei, "490154203237519"); }},
        {QStringLiteral("MODEM APN"), [](NetworkSetup &n) { std::strcpy(n.apn, "my apn"); }},
        {Name(res::IDS_N_WIFI, res::IDS_N_PASSWORD), [](NetworkSetup &n) { std::strcpy(n.apPassword, "short"); }},
        {Name(res::IDS_H_WIFI_BACKUP, res::IDS_N_ID), [](NetworkSetup &n) { std::strcpy(n.backupId, "사용자"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto dialog = OpenWith(c.change);
        const QByteArray recBefore = Bytes(kRecordSetupFile), netBefore = Bytes(kNetworkSetupFile);
        dialog->Button(2)->click();
        ASSERT_EQ(messages.size(), 1u);
        const QString named = S(res::IDS_M_NOT_SAVED).arg(c.name, S(res::IDS_TAB_NETWORK), QString());
        EXPECT_TRUE(messages[0].startsWith(named.trimmed())) << messages[0].toStdString();
        EXPECT_EQ(Bytes(kRecordSetupFile), recBefore);
        EXPECT_EQ(Bytes(kNetworkSetupFile), netBefore);
        EXPECT_EQ(Bytes(kTimeFile), QByteArray("<missing>"));
        // Shown where it can be corrected.
        EXPECT_EQ(dialog->Tabs()->currentIndex(), 1);
        EXPECT_EQ(dialog->focusWidget(), dialog->NetworkPage()->CheckedBox(c.name));
    }
}

TEST_F(SettingsFieldsTest, ACorrectedFieldSaves) {
    auto dialog = OpenWith([](NetworkSetup &n) {
        std::strcpy(n.trackingIp, "999.300.1.1");
        std::strcpy(n.trackingPort, "5000");
    });
    dialog->Button(2)->click();
    ASSERT_EQ(messages.size(), 1u);
    QLineEdit *ip = dialog->NetworkPage()->CheckedBox(Name(res::IDS_N_TRACKING, res::IDS_N_IP));
    ip->selectAll();
    QTest::keyClicks(ip, QStringLiteral("203.0.113.7"));
    messages.clear();
    dialog->Button(2)->click();
    EXPECT_EQ(messages, std::vector<QString>{S(res::IDS_M_SAVED)});
    const NetworkSetup saved = Stored<NetworkSetup>(kNetworkSetupFile);
    EXPECT_STREQ(saved.trackingIp, "203.0.113.7");
    EXPECT_STREQ(saved.trackingPort, "5000");
}

TEST_F(SettingsFieldsTest, AWrongFieldOnTheClosedNetworkPageSaysHowToReachIt) {
    auto dialog = OpenWith([](NetworkSetup &n) { std::strcpy(n.imei, "12345"); }, false);
    const QByteArray netBefore = Bytes(kNetworkSetupFile);
    dialog->Button(2)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(S(res::IDS_N_IMEI)));
    EXPECT_TRUE(messages[0].endsWith(S(res::IDS_M_REACH_NETWORK)));
    EXPECT_EQ(dialog->Tabs()->currentIndex(), 0);
    EXPECT_EQ(Bytes(kNetworkSetupFile), netBefore);
}

} // namespace
