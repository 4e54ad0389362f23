/*
 * Builds the record page and copies values between its widgets and the RecordSetup held in setup_.
 * Build registers lists in lists_ and On/Off pairs in pairs_ together with their struct fields;
 * ShowRecordSetup and CollectRecordSetup then walk these tables in opposite directions. Setup()
 * must be filled before ShowRecordSetup, and is up to date with the widgets again after
 * CollectRecordSetup. The network function is handled by name because the page also announces it
 * through NetworkFunctionChanged.
 */
#include "dlg_settings_record.h"

#include "edit_valign.h"
#include "flat_combo_box.h"
#include "setup_fields.h"
#include "string_table.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QTimeEdit>

namespace dashview {
namespace {

QString S(int id) {
    return res::LoadString(id);
}

std::vector<QString> Texts(std::initializer_list<int> ids) {
    std::vector<QString> texts;
    for (int id : ids)
        texts.push_back(S(id));
    return texts;
}

} // namespace

CDlgSettingsRecord::CDlgSettingsRecord(QWidget *parent) : QWidget(parent) {
    Build();
}

// Registration in lists_ is what makes a field take part in show and collect, whether or not the
// list is visible: the hidden videoResolution list still carries its value both ways.
CCJFlatComboBox *CDlgSettingsRecord::AddList(int32_t RecordSetup::*field, bool from1,
                                             const std::vector<QString> &texts) {
    CCJFlatComboBox *box = MakeList(this, texts);
    lists_.push_back({field, from1, box});
    return box;
}

// The container widget is returned for the form row, while the entry in pairs_ keeps the buttons
// within reach for show and collect.
QWidget *CDlgSettingsRecord::AddPair(int32_t RecordSetup::*field) {
    pairs_.push_back({field, MakeOnOff(this)});
    return pairs_.back().pair.box;
}

// Finds a list by comparing member pointers. A field shown as an On/Off pair, such as timeLapse,
// is not in lists_ and gives nullptr.
CCJFlatComboBox *CDlgSettingsRecord::List(int32_t RecordSetup::*field) const {
    for (const ListField &list : lists_)
        if (list.field == field)
            return list.box;
    return nullptr;
}

void CDlgSettingsRecord::Build() {
    using R = RecordSetup;
    // The order of the texts fixes the stored numbers. Quality counts from 1, so HIGH is 3; impact
    // and volume begin with an off or mute entry and count from 0, so HIGH is 3 there too.
    const auto quality = Texts({res::IDS_L_LOW, res::IDS_L_MID, res::IDS_L_HIGH});
    const auto fps = Texts({res::IDS_L_10FPS, res::IDS_L_20FPS, res::IDS_L_30FPS});
    const auto level = Texts({res::IDS_L_LOW, res::IDS_L_MEDIUM, res::IDS_L_HIGH});
    const auto impact = Texts({res::IDS_L_OFF_LIST, res::IDS_L_LOW, res::IDS_L_MEDIUM, res::IDS_L_HIGH});
    const auto volume = Texts({res::IDS_L_MUTE, res::IDS_L_LOW, res::IDS_L_MEDIUM, res::IDS_L_HIGH});
    std::vector<QString> zones, voltages;
    // Copied in table order, so that the list index is the number kept in timeZone.
    for (const char *zone : kTimeZones)
        zones.push_back(QString::fromLatin1(zone));
    for (const char *voltage : kCutOffVoltages)
        voltages.push_back(QString::fromLatin1(voltage));

    SettingsForm form(this);
    form.Header(S(res::IDS_H_RECORDING));
    form.Captions(S(res::IDS_R_DRIVING), S(res::IDS_R_PARKED));
    form.Row(S(res::IDS_R_QUALITY), AddList(&R::qualityDriving, true, quality),
             AddList(&R::qualityParked, true, quality));
    form.Row(S(res::IDS_R_FPS), AddList(&R::fpsDriving, true, fps), AddList(&R::fpsParked, true, fps));
    // The resolution row exists but is never shown, as on the dashcam software.
    AddList(&R::videoResolution, true, quality)->hide();
    form.Header(S(res::IDS_H_PARKED_MODE));
    form.Row(S(res::IDS_R_RECORDING), AddPair(&R::parkingRecording));
    form.Row(S(res::IDS_R_RECORDING_TYPE),
             AddList(&R::parkingRecordingType, true,
                     Texts({res::IDS_L_INFINITE, res::IDS_L_IMPACT, res::IDS_L_MOTION_IMPACT})));
    form.Row(S(res::IDS_R_MOTION_SENSITIVITY), AddList(&R::motionSensitivity, true, level));
    form.Row(S(res::IDS_R_POWER_CUT_OFF) + QStringLiteral(" ") + S(res::IDS_R_VOLTAGE),
             AddList(&R::cutOffVoltage, true, voltages));
    // Counted from 0 because NONE is a real choice: 6H is stored as 1 and 48H as 4.
    form.Row(S(res::IDS_R_POWER_CUT_OFF) + QStringLiteral(" ") + S(res::IDS_R_TIME),
             AddList(&R::cutOffTime, false,
                     Texts({res::IDS_L_NONE, res::IDS_L_6H, res::IDS_L_12H, res::IDS_L_24H, res::IDS_L_48H})));
    form.Row(S(res::IDS_R_TIME_LAPSE), AddPair(&R::timeLapse));
    form.Header(S(res::IDS_H_SENSOR_SENSITIVITY));
    form.Row(S(res::IDS_R_IMPACT) + QStringLiteral(" ") + S(res::IDS_R_DRIVING),
             AddList(&R::impactDriving, false, impact));
    form.Row(S(res::IDS_R_IMPACT) + QStringLiteral(" ") + S(res::IDS_R_PARKED),
             AddList(&R::impactParked, false, impact));
    form.Header(S(res::IDS_H_SD_PROPORTION));
    form.Row(S(res::IDS_H_SD_PROPORTION),
             AddList(&R::sdProportion, true,
                     Texts({res::IDS_L_DRIVING_FIRST, res::IDS_L_EVENT_FIRST, res::IDS_L_PARKED_FIRST})));

    form.NextColumn();
    form.Header(S(res::IDS_H_VOLUME));
    form.Row(S(res::IDS_R_SPEAKER), AddList(&R::speakerVolume, false, volume));
    form.Row(S(res::IDS_R_MIC), AddList(&R::micVolume, false, volume));
    form.Header(S(res::IDS_H_TIME));
    form.Row(S(res::IDS_R_TIME_ZONE), AddList(&R::timeZone, false, zones));
    // The check box and the two pickers belong to the time file and not to RecordSetup, so show
    // and collect leave them alone.
    saveTime_ = new QCheckBox(this);
    form.Row(S(res::IDS_R_SAVING_TIME_FILE), saveTime_);
    date_ = new QDateEdit(this);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setAlignment(Qt::AlignRight);
    time_ = new QTimeEdit(this);
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time_->setAlignment(Qt::AlignRight);
    form.Row(QString(), date_, time_);
    form.Header(S(res::IDS_H_PIP));
    form.Row(S(res::IDS_R_DIVISION),
             AddList(&R::pipDivision, true, Texts({res::IDS_L_FULL, res::IDS_L_MAIN_1SUB, res::IDS_L_MAIN_2SUB})));
    form.Row(S(res::IDS_R_FULL_SCREEN),
             AddList(&R::pipFullScreen, true, Texts({res::IDS_L_CAM1, res::IDS_L_CAM2, res::IDS_L_CAM3})));
    form.Header(S(res::IDS_H_ADAS));
    form.Row(S(res::IDS_R_LDWS), AddPair(&R::ldws));
    form.Row(S(res::IDS_R_STOP_AND_GO), AddPair(&R::stopAndGo));
    form.Header(S(res::IDS_H_INFORMATION));
    form.Row(S(res::IDS_R_VOICE_GUIDE), AddPair(&R::voiceGuide));
    // Kept out of pairs_ because its buttons also need the signal connections made at the end of
    // Build.
    network_ = MakeOnOff(this);
    form.Row(S(res::IDS_R_NETWORK_FUNCTION), network_.box);
    form.Row(S(res::IDS_R_LANGUAGE),
             AddList(&R::language, true,
                     Texts({res::IDS_L_KOREAN, res::IDS_L_ENGLISH, res::IDS_L_CHINESE, res::IDS_L_JAPANESE})));
    // The lengths are one less than the struct's arrays of 11, 17 and 17 bytes, leaving room for
    // the closing zero.
    firmware_ = new CEditVAlign(10, this);
    model_ = new CEditVAlign(16, this);
    manufacturer_ = new CEditVAlign(16, this);
    for (QLineEdit *edit : {firmware_, model_, manufacturer_})
        edit->setReadOnly(true);
    form.Row(S(res::IDS_R_FIRMWARE_VERSION), firmware_);
    form.Row(S(res::IDS_R_MODEL), model_);
    form.Row(S(res::IDS_R_MANUFACTURER), manufacturer_);
    form.Stretch();

    // Ticking the box starts the pickers at the current time; clearing it leaves them as they are.
    connect(saveTime_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            SetPickers(QDateTime::currentDateTime());
    });
    // The clicked signal comes from the user and not from setChecked, so a value set by code is
    // announced in ShowRecordSetup instead.
    connect(network_.on, &QRadioButton::clicked, this, [this] { emit NetworkFunctionChanged(true); });
    connect(network_.off, &QRadioButton::clicked, this, [this] { emit NetworkFunctionChanged(false); });
}

void CDlgSettingsRecord::SetPickers(const QDateTime &when) {
    date_->setDate(when.date());
    time_->setTime(when.time());
}

void CDlgSettingsRecord::ShowRecordSetup() {
    for (const ListField &list : lists_) {
        const int32_t stored = setup_.*list.field;
        const int count = list.box->count();
        // The two helpers turn the stored number into a list index; the count tells them how many
        // entries the list has. A timeZone of 8 selects the ninth entry, +10:00.
        list.box->setCurrentIndex(list.from1 ? ShownFrom1(stored, count) : ShownFrom0(stored, count));
    }
    for (PairField &pair : pairs_)
        pair.pair.Set(setup_.*pair.field != 0);
    network_.Set(setup_.networkFunction != 0);
    firmware_->setText(QString::fromStdString(FieldText(setup_.firmwareVersion)));
    model_->setText(QString::fromStdString(FieldText(setup_.model)));
    manufacturer_->setText(QString::fromStdString(FieldText(setup_.manufacturer)));
    // Sent on each call, even if the value is the same as before, so that a listener matches the
    // page after loading.
    emit NetworkFunctionChanged(setup_.networkFunction != 0);
}

// Writes the widgets back into setup_. The fields reservedRec72 and padding have no widget and
// keep their bytes, so they pass through an edit unchanged.
void CDlgSettingsRecord::CollectRecordSetup() {
    for (const ListField &list : lists_)
        setup_.*list.field = list.box->currentIndex() + (list.from1 ? 1 : 0);
    for (const PairField &pair : pairs_)
        setup_.*pair.field = pair.pair.IsOn() ? 1 : 0;
    setup_.networkFunction = network_.IsOn() ? 1 : 0;
    // These boxes are read-only, so this writes back the text that was shown.
    SetFieldText(setup_.firmwareVersion, firmware_->text().toStdString());
    SetFieldText(setup_.model, model_->text().toStdString());
    SetFieldText(setup_.manufacturer, manufacturer_->text().toStdString());
}

} // namespace dashview
