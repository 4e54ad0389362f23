/*
 * Runs the settings dialog over one store of setting files. Start-up builds the pages, finds the
 * store or asks for a folder, then loads both setups, using defaults for whatever cannot be read.
 * From then on each page holds its setup in memory; Initialize changes only that memory and the
 * display, and Save checks the fields, collects them and writes the files. The store pointer may
 * stay null when no folder is chosen, and it is handed to the load and save functions as it is.
 */
#include "dlg_settings.h"

#include "dlg_settings_record.h"
#include "string_table.h"
#include "x_tab_ctrl.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace dashview {

// Creates no widgets: Tabs(), the page getters and Button() give null until exec() or
// OnInitDialog() has built the pages.
CDlgSettings::CDlgSettings(SettingSource source, SettingsHooks hooks, QWidget *parent)
    : QDialog(parent), source_(std::move(source)), hooks_(std::move(hooks)) {}

CDlgSettings::~CDlgSettings() = default;

QPushButton *CDlgSettings::Button(int which) const {
    // The index must be 0 to 3; it is not checked.
    return buttons_[which];
}

QMessageBox::StandardButton CDlgSettings::Message(const QString &text, QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons) {
    // A message hook replaces the box completely, and its answer is used as if the user had
    // clicked.
    if (hooks_.message)
        return hooks_.message(this, text, icon, buttons);
    QMessageBox box(icon, res::LoadString(res::IDS_SETTINGS_TITLE), text, buttons, this);
    return QMessageBox::StandardButton(box.exec());
}

int CDlgSettings::exec() {
    BuildPages();
    // Set before show(), because Qt does not apply a new modality to a window that is already
    // visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    OnInitDialog();
    return QDialog::exec();
}

void CDlgSettings::BuildPages() {
    // Both exec() and OnInitDialog() call this, so the second call must not add a second set of
    // widgets.
    if (built_)
        return;
    built_ = true;
    setWindowTitle(res::LoadString(res::IDS_SETTINGS_TITLE));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new CXTabCtrl(this);
    // The pages and buttons are raw pointers owned by their Qt parents, so there is no delete for
    // them.
    record_ = new CDlgSettingsRecord(tabs_);
    network_ = new CDlgSettingsNetwork(tabs_);
    tabs_->addTab(record_, res::LoadString(res::IDS_TAB_RECORD));
    tabs_->addTab(network_, res::LoadString(res::IDS_TAB_NETWORK));
    layout->addWidget(tabs_);
    auto *row = new QHBoxLayout;
    const int captions[4] = {res::IDS_BTN_FORMAT, res::IDS_BTN_INITIALIZE, res::IDS_BTN_SAVE, res::IDS_BTN_CLOSE};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new QPushButton(res::LoadString(captions[i]), this);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // field could then press one, such as Format.
        buttons_[i]->setAutoDefault(false);
        // The stretch goes in just before Close and pushes it to the far end, apart from the other
        // three.
        if (i == 3)
            row->addStretch();
        row->addWidget(buttons_[i]);
    }
    layout->addLayout(row);
    connect(buttons_[0], &QPushButton::clicked, this, &CDlgSettings::OnFormat);
    connect(buttons_[1], &QPushButton::clicked, this, &CDlgSettings::OnInitialize);
    connect(buttons_[2], &QPushButton::clicked, this, &CDlgSettings::OnSave);
    connect(buttons_[3], &QPushButton::clicked, this, &QDialog::reject);
    // Tab 1 is the network page because of the addTab order above; a tab inserted before it would
    // need another number here.
    connect(record_, &CDlgSettingsRecord::NetworkFunctionChanged, this, [this](bool on) { tabs_->EnableTab(1, on); });
}

void CDlgSettings::OnInitDialog() {
    // A second exec() of the same dialog neither reads the files again nor asks for the folder
    // again.
    if (started_)
        return;
    started_ = true;
    BuildPages();
    store_ = StoreForSource(source_);
    if (!store_) {
        // Nothing tells which card is meant: the user says, never the system disk.
        const QString title = res::LoadString(res::IDS_M_CHOOSE_CARD_FOLDER);
        const QString folder =
            hooks_.chooseFolder ? hooks_.chooseFolder(this, title) : QFileDialog::getExistingDirectory(this, title);
        if (!folder.isEmpty())
            store_ = StoreForChosenFolder(folder.toStdString());
    }
    LoadAllSettings();
    record_->ShowRecordSetup();
    network_->ShowNetworkSetup();
}

// The Unreadable case reads store_, so that kind may be passed only while a store exists.
QString CDlgSettings::LoadFailureText(const QString &file, const LoadFailure &failure) const {
    switch (failure.kind) {
    case LoadFailure::None:
        return {};
    case LoadFailure::NoCard:
        return res::LoadString(res::IDS_M_LOAD_NO_CARD);
    case LoadFailure::Unreadable:
        return res::LoadString(res::IDS_M_LOAD_UNREADABLE).arg(file, store_->Where());
    case LoadFailure::WrongSize: {
        // The expected length is the size of the struct itself; any name other than
        // kRecordSetupFile is taken as the network file.
        const size_t expected = file == kRecordSetupFile ? sizeof(RecordSetup) : sizeof(NetworkSetup);
        return res::LoadString(res::IDS_M_LOAD_SIZE).arg(file).arg(failure.size).arg(expected);
    }
    }
    return {};
}

void CDlgSettings::LoadAllSettings() {
    LoadFailure recordFailure, networkFailure;
    // Defaults overwrite the whole setup after a failed load, so the page has complete values to
    // show.
    if (!LoadRecordSetup(store_.get(), &record_->Setup(), &recordFailure))
        DefaultRecordSetup(&record_->Setup());
    const std::optional<QDateTime> when = LoadTimeFile(store_.get());
    record_->SetPickers(when.value_or(QDateTime::currentDateTime()));
    if (!LoadNetworkSetup(store_.get(), &network_->Setup(), &networkFailure))
        DefaultNetworkSetup(&network_->Setup());

    // One message for both files, with the reason of each.
    const bool record = recordFailure.kind != LoadFailure::None;
    const bool network = networkFailure.kind != LoadFailure::None;
    if (!record && !network)
        return;
    const int heading = record && network ? res::IDS_M_LOAD_BOTH
                        : record          ? res::IDS_M_LOAD_RECORD
                                          : res::IDS_M_LOAD_NETWORK;
    QStringList reasons;
    // Without a store both files fail for one reason, so it is given once and without a file name.
    if (!store_) {
        reasons << LoadFailureText(QString(), recordFailure);
    } else {
        if (record)
            reasons << LoadFailureText(kRecordSetupFile, recordFailure);
        if (network)
            reasons << LoadFailureText(kNetworkSetupFile, networkFailure);
    }
    Message(res::LoadString(heading) + QStringLiteral("\n\n") + reasons.join(QLatin1Char('\n')),
            QMessageBox::Information);
}

void CDlgSettings::OnFormat() {
    // The stored value: a changed list counts only after Save.
    if (hooks_.openFormat)
        hooks_.openFormat(this, record_->Setup().sdProportion);
}

void CDlgSettings::OnInitialize() {
    // Any answer but Yes, including closing the box, leaves both pages as they are.
    if (Message(res::LoadString(res::IDS_M_INITIALIZE), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    DefaultRecordSetup(&record_->Setup());
    record_->ShowRecordSetup();
    DefaultNetworkSetup(&network_->Setup());
    network_->ShowNetworkSetup();
}

void CDlgSettings::PointAtWrongField(const CDlgSettingsNetwork::WrongField &wrong) {
    QString text =
        res::LoadString(res::IDS_M_NOT_SAVED).arg(wrong.name, res::LoadString(res::IDS_TAB_NETWORK), wrong.reason);
    // A disabled tab cannot be shown for correction, so the message explains how to reach it
    // instead.
    if (tabs_->IsTabEnabled(tabs_->indexOf(network_))) {
        tabs_->setCurrentWidget(network_);
        wrong.edit->setFocus();
        wrong.edit->selectAll();
    } else {
        text += QLatin1Char('\n') + res::LoadString(res::IDS_M_REACH_NETWORK);
    }
    Message(text, QMessageBox::Warning);
}

void CDlgSettings::OnSave() {
    // Every field is checked before any file is written: a refused Save
    // leaves the card as it was, not with some of its files new.
    if (const auto wrong = network_->FirstWrongField()) {
        PointAtWrongField(*wrong);
        return;
    }
    // Collected only after the check, so a refused Save also leaves the setup in memory unchanged,
    // which is what OnFormat passes on.
    record_->CollectRecordSetup();

    // The first write that fails ends Save with its own message, and the files after it are not
    // attempted.
    if (!SaveRecordSetup(store_.get(), record_->Setup())) {
        Message(res::LoadString(res::IDS_M_SAVE_RECORD), QMessageBox::Warning);
        return;
    }
    if (record_->SavingTimeFile()->isChecked() &&
        !SaveTimeFile(store_.get(), record_->DatePicker()->date(), record_->TimePicker()->time())) {
        Message(res::LoadString(res::IDS_M_SAVE_TIME), QMessageBox::Warning);
        return;
    }
    // The network fields are checked, collected and written even while their tab is disabled.
    network_->CollectNetworkSetup();
    if (!SaveNetworkSetup(store_.get(), network_->Setup())) {
        Message(res::LoadString(res::IDS_M_SAVE_NETWORK), QMessageBox::Warning);
        return;
    }
    Message(res::LoadString(res::IDS_M_SAVED), QMessageBox::Information);
}

} // namespace dashview
