// The network page of the settings dialog: net_setup.cfg as text boxes,
// lists and check boxes.
#pragma once

#include "network_setup.h"
#include "settings_form.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLineEdit;

namespace dashview {

class CCJFlatComboBox;

class CDlgSettingsNetwork : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSettingsNetwork(QWidget *parent = nullptr);

    NetworkSetup &Setup() { return setup_; }
    const NetworkSetup &Setup() const { return setup_; }
    void ShowNetworkSetup();
    void CollectNetworkSetup();

    // For tests.
    CCJFlatComboBox *WifiMode() const { return wifiMode_; }
    QLineEdit *Ssid() const { return ssid_; }
    QLineEdit *Password() const { return password_; }
    struct Report {
        int32_t NetworkSetup::*field;
        QCheckBox *alert;
        QCheckBox *image;
    };
    const std::vector<Report> &Reports() const { return reports_; }

private:
    struct TextField {
        char *(*field)(NetworkSetup &);
        size_t size;
        QLineEdit *edit;
    };
    struct ListField {
        int32_t NetworkSetup::*field;
        bool from1;
        CCJFlatComboBox *box;
    };
    QLineEdit *AddText(char *(*field)(NetworkSetup &), size_t size, bool password = false);
    CCJFlatComboBox *AddList(int32_t NetworkSetup::*field, bool from1, const std::vector<QString> &texts);
    QWidget *AddReport(int32_t NetworkSetup::*field);
    QCheckBox *AddFolder(int32_t NetworkSetup::*field, const QString &text);
    void Build();
    void ShowWifiPair();

    NetworkSetup setup_{};
    std::vector<TextField> texts_;
    std::vector<ListField> lists_;
    std::vector<Report> reports_;
    std::vector<std::pair<int32_t NetworkSetup::*, QCheckBox *>> folders_;
    OnOffPair autoReport_;
    OnOffPair syncTime_;
    CCJFlatComboBox *wifiMode_ = nullptr;
    CCJFlatComboBox *apnAuth_ = nullptr;
    QLineEdit *ssid_ = nullptr;
    QLineEdit *password_ = nullptr;
};

} // namespace dashview
