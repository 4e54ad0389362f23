/*
 * Builds the network page and moves values between its widgets and the NetworkSetup held in
 * setup_. Helpers such as AddText and AddList create a widget and record it beside its field in a
 * table, so ShowNetworkSetup and CollectNetworkSetup can walk the same tables in opposite
 * directions. The order of use is to fill Setup(), call ShowNetworkSetup, test the edited text
 * with FirstWrongField, and call CollectNetworkSetup before reading Setup() again. The Wi-Fi SSID
 * and password boxes stand outside the field tables, because one pair of boxes serves two pairs of
 * fields.
 */
#include "dlg_settings_network.h"

#include "edit_valign.h"
#include "flat_combo_box.h"
#include "setup_fields.h"
#include "string_table.h"
#include "text_field_check.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace dashview {
namespace {

QString S(int id) {
    return res::LoadString(id);
}

// Expands to two arguments, an accessor and the array size, to fit the neighbouring parameters of
// AddText and AddServer. The unary + turns the captureless lambda into a plain function pointer;
// sizeof follows the struct, giving 17 for trackingIp.
#define NET_TEXT(name) +[](NetworkSetup &s) -> char * { return s.name; }, sizeof(NetworkSetup::name)

// These four accessors share one signature, so CollectNetworkSetup can pick its target with a
// conditional expression.
char *StationSsid(NetworkSetup &s) {
    return s.stationSsid;
}
char *StationPassword(NetworkSetup &s) {
    return s.stationPassword;
}
char *ApSsid(NetworkSetup &s) {
    return s.apSsid;
}
char *ApPassword(NetworkSetup &s) {
    return s.apPassword;
}

} // namespace

CDlgSettingsNetwork::CDlgSettingsNetwork(QWidget *parent) : QWidget(parent) {
    Build();
}

// The order of entries in checked_ is the order in which FirstWrongField looks at the boxes, so a
// new box should be added at its place on the page.
QLineEdit *CDlgSettingsNetwork::AddChecked(QLineEdit *edit, TextKind kind, size_t size, const QString &name) {
    AttachTextCheck(edit, kind, size);
    checked_.push_back({edit, name});
    return edit;
}

// The size is that of the whole array, while the box is given one less: 16 for the 17 bytes of
// trackingIp, which leaves a byte for the closing zero.
QLineEdit *CDlgSettingsNetwork::AddText(char *(*field)(NetworkSetup &), size_t size, TextKind kind, const QString &name,
                                        bool password) {
    auto *edit = new CEditVAlign(int(size) - 1, this);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    texts_.push_back({field, size, edit});
    return AddChecked(edit, kind, size, name);
}

QLineEdit *CDlgSettingsNetwork::CheckedBox(const QString &name) const {
    for (const Checked &checked : checked_)
        if (checked.name == name)
            return checked.edit;
    return nullptr;
}

void CDlgSettingsNetwork::AddServer(SettingsForm &form, const QString &name, char *(*address)(NetworkSetup &),
                                    size_t addressSize, char *(*port)(NetworkSetup &), size_t portSize) {
    const QString ip = S(res::IDS_N_IP), portText = S(res::IDS_N_PORT);
    QLineEdit *addressEdit = AddText(address, addressSize, TextKind::Address, name + QStringLiteral(" ") + ip);
    QLineEdit *portEdit = AddText(port, portSize, TextKind::Port, name + QStringLiteral(" ") + portText);
    // Each box already has its own check; the pair is kept as well because FirstWrongField tests
    // address and port together.
    servers_.push_back({addressEdit, portEdit, name});
    form.Row(name + QStringLiteral(" ") + ip + QStringLiteral(" / ") + portText, addressEdit, portEdit);
}

// With from1 set, index 0 is stored as 1. The texts must stand in the order of the stored values,
// since the file gets a number and not the text.
CCJFlatComboBox *CDlgSettingsNetwork::AddList(int32_t NetworkSetup::*field, bool from1,
                                              const std::vector<QString> &texts) {
    CCJFlatComboBox *box = MakeList(this, texts);
    lists_.push_back({field, from1, box});
    return box;
}

QWidget *CDlgSettingsNetwork::AddReport(int32_t NetworkSetup::*field) {
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *alert = new QCheckBox(S(res::IDS_N_ALERT), box);
    auto *image = new QCheckBox(S(res::IDS_N_IMAGE), box);
    layout->addWidget(alert);
    layout->addWidget(image);
    layout->addStretch();
    // An image report always comes with an alert.
    connect(image, &QCheckBox::toggled, this, [alert](bool on) {
        // This also runs when ShowNetworkSetup changes the image box. Ticking image ticks and
        // locks alert; clearing it unlocks alert but leaves it ticked, so level 2 falls to 1 and
        // not to 0.
        if (on)
            alert->setChecked(true);
        alert->setEnabled(!on);
    });
    reports_.push_back({field, alert, image});
    return box;
}

QCheckBox *CDlgSettingsNetwork::AddFolder(int32_t NetworkSetup::*field, const QString &text) {
    auto *box = new QCheckBox(text, this);
    folders_.emplace_back(field, box);
    return box;
}

void CDlgSettingsNetwork::Build() {
    SettingsForm form(this);
    // Both columns come before the connect calls below, because wifiMode_ and apnAuth_ are null
    // until BuildWifiColumn has run.
    BuildServerColumn(form);
    form.NextColumn();
    BuildWifiColumn(form);
    form.Stretch();

    // Switching the mode drops what was typed and shows the new mode's pair.
    connect(wifiMode_, &QComboBox::activated, this, [this](int index) {
        // The mode is stored first because ShowWifiPair reads setup_ and not the list. Choosing
        // STATION gives index 1, stores 2 and brings up the station fields.
        setup_.wifiMode = index + 1;
        ShowWifiPair();
    });
    connect(apnAuth_, &QComboBox::activated, this, [this](int index) { setup_.apnAuth = index; });
}

void CDlgSettingsNetwork::BuildServerColumn(SettingsForm &form) {
    using N = NetworkSetup;
    form.Header(S(res::IDS_H_SERVER_ADDRESS));
    const QString id = S(res::IDS_N_ID), pass = S(res::IDS_N_PASSWORD);
    AddServer(form, S(res::IDS_N_TRACKING), NET_TEXT(trackingIp), NET_TEXT(trackingPort));
    AddServer(form, S(res::IDS_N_MEDIA), NET_TEXT(mediaIp), NET_TEXT(mediaPort));
    form.Header(S(res::IDS_H_NETWORK_SERVICE));
    form.Row(QStringLiteral("IMAGE CAPTURE NO"),
             AddList(&N::imageCaptureCount, true, {S(res::IDS_L_1CUT), S(res::IDS_L_2CUTS), S(res::IDS_L_3CUTS)}));
    autoReport_ = MakeOnOff(this);
    form.Row(S(res::IDS_N_EVENT_AUTO_REPORT), autoReport_.box);
    syncTime_ = MakeOnOff(this);
    syncTime_.Set(true); // not a setting of the file
    form.Row(S(res::IDS_N_SYNC_SERVER_TIME), syncTime_.box);
    const QString fota = S(res::IDS_N_FOTA_FTP) + QStringLiteral(" ");
    AddServer(form, S(res::IDS_N_FOTA_FTP), NET_TEXT(fotaIp), NET_TEXT(fotaPort));
    form.Row(fota + id + QStringLiteral(" / ") + pass, AddText(NET_TEXT(fotaId), TextKind::Plain, fota + id),
             AddText(NET_TEXT(fotaPassword), TextKind::Plain, fota + pass, true));
    form.Header(S(res::IDS_H_EVENT_REPORT));
    const QString report = S(res::IDS_N_REPORT) + QStringLiteral(" ");
    form.Row(report + S(res::IDS_N_IMPACT), AddReport(&N::reportImpact));
    form.Row(report + S(res::IDS_N_MOTION), AddReport(&N::reportMotion));
    form.Row(report + S(res::IDS_N_GEOFENCE), AddReport(&N::reportGeofence));
    form.Row(report + S(res::IDS_N_EMERGENCY), AddReport(&N::reportEmergency));
    form.Row(S(res::IDS_N_SENSOR_SENSITIVITY), AddList(&N::sensorSensitivity, true,
                                                       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                        QStringLiteral("4"), QStringLiteral("5")}));
}

void CDlgSettingsNetwork::BuildWifiColumn(SettingsForm &form) {
    using N = NetworkSetup;
    const QString id = S(res::IDS_N_ID), pass = S(res::IDS_N_PASSWORD);
    form.Header(S(res::IDS_H_WIFI_BACKUP));
    const QString wifi = S(res::IDS_N_WIFI) + QStringLiteral(" ");
    // AddChecked is called directly because AddText would tie the box to a single field in texts_.
    // The 33 is the size of the four SSID and password arrays, so one check suits both modes.
    ssid_ = AddChecked(new CEditVAlign(32, this), TextKind::Ssid, 33, wifi + S(res::IDS_N_SSID));
    password_ = AddChecked(new CEditVAlign(32, this), TextKind::WifiPassword, 33, wifi + pass);
    password_->setEchoMode(QLineEdit::Password);
    form.Row(wifi + S(res::IDS_N_SSID), ssid_);
    form.Row(wifi + pass, password_);
    const QString backup = S(res::IDS_H_WIFI_BACKUP) + QStringLiteral(" ");
    AddServer(form, S(res::IDS_H_WIFI_BACKUP), NET_TEXT(backupIp), NET_TEXT(backupPort));
    form.Row(backup + id + QStringLiteral(" / ") + pass, AddText(NET_TEXT(backupId), TextKind::Plain, backup + id),
             AddText(NET_TEXT(backupPassword), TextKind::Plain, backup + pass, true));
    form.Header(S(res::IDS_H_WIFI_SETTING));
    wifiMode_ = AddList(&N::wifiMode, true, {S(res::IDS_L_AP), S(res::IDS_L_STATION)});
    form.Row(S(res::IDS_N_WIFI) + QStringLiteral(" ") + S(res::IDS_N_MODE), wifiMode_);
    form.Row(S(res::IDS_N_IMEI), AddText(NET_TEXT(imei), TextKind::Imei, S(res::IDS_N_IMEI)));
    form.Header(QStringLiteral("BACKUP FOLDER"));
    form.Row(S(res::IDS_N_FOLDER), AddFolder(&N::backupDrive, S(res::IDS_N_DRIVE)),
             AddFolder(&N::backupEvent, S(res::IDS_N_EVENT)));
    form.Row(QString(), AddFolder(&N::backupPark, S(res::IDS_N_PARK)), AddFolder(&N::backupPhoto, S(res::IDS_N_PHOTO)));
    form.Header(QStringLiteral("APN SETTINGS"));
    const QString apnName = QStringLiteral("MODEM APN"), user = QStringLiteral("USER NAME"),
                  apnPass = QStringLiteral("PASSWORD");
    form.Row(apnName, AddText(NET_TEXT(apn), TextKind::Apn, apnName));
    // The caption for messages gets an APN prefix that the row lacks, which tells this box from
    // the other account boxes.
    form.Row(user, AddText(NET_TEXT(apnUserName), TextKind::Plain, QStringLiteral("APN ") + user));
    form.Row(apnPass, AddText(NET_TEXT(apnPassword), TextKind::Plain, QStringLiteral("APN ") + apnPass, true));
    // The list is registered empty and filled right after; its count is read when the page is
    // shown. The position in kApnAuths is the stored value, so 3 is PAP & CHAP.
    apnAuth_ = AddList(&N::apnAuth, false, {});
    for (const char *auth : kApnAuths)
        apnAuth_->addItem(QString::fromLatin1(auth));
    form.Row(QStringLiteral("AUTH."), apnAuth_);
}

// A wifiMode of 1 selects the AP fields and other values the station fields.
void CDlgSettingsNetwork::ShowWifiPair() {
    const bool ap = setup_.wifiMode == 1;
    ssid_->setText(QString::fromStdString(ap ? FieldText(setup_.apSsid) : FieldText(setup_.stationSsid)));
    password_->setText(QString::fromStdString(ap ? FieldText(setup_.apPassword) : FieldText(setup_.stationPassword)));
}

void CDlgSettingsNetwork::ShowNetworkSetup() {
    for (const TextField &text : texts_)
        text.edit->setText(QString::fromStdString(FieldText(text.field(setup_), text.size)));
    for (const ListField &list : lists_) {
        const int32_t stored = setup_.*list.field;
        list.box->setCurrentIndex(list.from1 ? ShownFrom1(stored, list.box->count())
                                             : ShownFrom0(stored, list.box->count()));
    }
    autoReport_.Set(setup_.eventAutoReport != 0);
    // Setting the list index from code does not emit activated, so the pair has to be filled here.
    ShowWifiPair();
    for (const Report &r : reports_) {
        const int32_t level = setup_.*r.field;
        // A level outside 0 to 2 matches no combination of ticks, so both boxes stay as they are.
        if (level < 0 || level > 2)
            continue;
        r.image->setChecked(level == 2);
        // The alert box is set explicitly because toggled is silent when image does not change, as
        // in going from level 1 to level 0.
        r.alert->setChecked(level >= 1);
        r.alert->setEnabled(level != 2);
    }
    for (const auto &[field, box] : folders_)
        box->setChecked(setup_.*field != 0);
}

// Reads the boxes and not setup_, so it can run before CollectNetworkSetup. The pairs are tested
// after the single boxes, so a malformed text low on the page is reported ahead of a missing port
// higher up.
std::optional<CDlgSettingsNetwork::WrongField> CDlgSettingsNetwork::FirstWrongField() const {
    for (const Checked &checked : checked_) {
        const TextVerdict verdict = CheckedText(checked.edit);
        if (!verdict.ok()) {
            const auto *check = qobject_cast<const TextFieldValidator *>(checked.edit->validator());
            return WrongField{checked.edit, checked.name, ProblemText(verdict.problem, check->Capacity())};
        }
    }
    for (const Server &server : servers_) {
        const TextProblem problem =
            CheckServer(server.address->text().toStdString(), server.port->text().toStdString());
        if (problem == TextProblem::None)
            continue;
        // MissingPort points to the port box, other pair problems to the address box. The caption
        // is joined as in AddServer, so it equals the one in checked_.
        QLineEdit *missing = problem == TextProblem::MissingPort ? server.port : server.address;
        const QString what = S(problem == TextProblem::MissingPort ? res::IDS_N_PORT : res::IDS_N_IP);
        return WrongField{missing, server.name + QStringLiteral(" ") + what, ProblemText(problem, 0)};
    }
    return std::nullopt;
}

// Fields without a widget, such as the reserved ones and the padding, keep what setup_ held.
void CDlgSettingsNetwork::CollectNetworkSetup() {
    for (const TextField &text : texts_)
        SetFieldText(text.field(setup_), text.size, text.edit->text().toStdString());
    const bool station = wifiMode_->currentIndex() == 1;
    // The pair of the selected mode is written and the other mode's pair keeps its values.
    SetFieldText((station ? StationSsid : ApSsid)(setup_), 33, ssid_->text().toStdString());
    SetFieldText((station ? StationPassword : ApPassword)(setup_), 33, password_->text().toStdString());
    for (const ListField &list : lists_)
        setup_.*list.field = list.box->currentIndex() + (list.from1 ? 1 : 0);
    setup_.eventAutoReport = autoReport_.IsOn() ? 1 : 0;
    // A locked alert box still reads as checked, so image gives 2, alert alone gives 1 and no
    // alert gives 0.
    for (const Report &r : reports_)
        setup_.*r.field = r.alert->isChecked() ? (r.image->isChecked() ? 2 : 1) : 0;
    for (const auto &[field, box] : folders_)
        setup_.*field = box->isChecked() ? 1 : 0;
}

} // namespace dashview
