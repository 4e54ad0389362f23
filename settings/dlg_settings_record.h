// The record page of the settings dialog: rec_setup.cfg as lists and
// On/Off choices, and the time file's check box and pickers.
#pragma once

#include "record_setup.h"
#include "settings_form.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace dashview {

class CCJFlatComboBox;

class CDlgSettingsRecord : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSettingsRecord(QWidget *parent = nullptr);

    RecordSetup &Setup() { return setup_; }
    const RecordSetup &Setup() const { return setup_; }
    void ShowRecordSetup();
    void CollectRecordSetup();

    QCheckBox *SavingTimeFile() const { return saveTime_; }
    QDateEdit *DatePicker() const { return date_; }
    QTimeEdit *TimePicker() const { return time_; }
    void SetPickers(const QDateTime &when);
    // For tests: the list of a field and the On button of a pair.
    CCJFlatComboBox *List(int32_t RecordSetup::*field) const;
    OnOffPair NetworkFunction() const { return network_; }

signals:
    // NETWORK FUNCTION shown or clicked; the dialog enables its network tab.
    void NetworkFunctionChanged(bool on);

private:
    struct ListField {
        int32_t RecordSetup::*field;
        bool from1;
        CCJFlatComboBox *box;
    };
    struct PairField {
        int32_t RecordSetup::*field;
        OnOffPair pair;
    };
    CCJFlatComboBox *AddList(int32_t RecordSetup::*field, bool from1, const std::vector<QString> &texts);
    QWidget *AddPair(int32_t RecordSetup::*field);
    void Build();

    RecordSetup setup_{};
    std::vector<ListField> lists_;
    std::vector<PairField> pairs_;
    OnOffPair network_;
    QLineEdit *firmware_ = nullptr;
    QLineEdit *model_ = nullptr;
    QLineEdit *manufacturer_ = nullptr;
    QCheckBox *saveTime_ = nullptr;
    QDateEdit *date_ = nullptr;
    QTimeEdit *time_ = nullptr;
};

} // namespace dashview
