// The network page of the settings dialog: net_setup.cfg as text boxes,
// lists and check boxes.
#pragma once

#include "network_setup.h"
#include "settings_form.h"
#include "text_checks.h"

#include <QWidget>

#include <optional>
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

    // The first box, in page order, whose text the dashcam could not use,
    // with its caption and why; nullopt when every box is right.
    struct WrongField {
        QLineEdit *edit;
        QString name;
        QString reason;
    };
    std::optional<WrongField> FirstWrongField() const;

    // For tests.
    CCJFlatComboBox *WifiMode() const { return wifiMode_; }
    QLineEdit *Ssid() const { return ssid_; }
    QLineEdit *Password() const { return password_; }
    QLineEdit *CheckedBox(const QString &name) const; // by its caption for messages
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
    // A checked box and its caption for messages, in page order.
    struct Checked {
        QLineEdit *edit;
        QString name;
    };
    struct Server {
        QLineEdit *address;
        QLineEdit *port;
        QString name;
    };
    struct ListField {
        int32_t NetworkSetup::*field;
        bool from1;
        CCJFlatComboBox *box;
    };
    QLineEdit *AddText(char *(*field)(NetworkSetup &), size_t size, TextKind kind, const QString &name,
                       bool password = false);
    QLineEdit *AddChecked(QLineEdit *edit, TextKind kind, size_t size, const QString &name);
    // The row of a server's address and port.
    void AddServer(SettingsForm &form, const QString &name, char *(*address)(NetworkSetup &), size_t addressSize,
                   char *(*port)(NetworkSetup &), size_t portSize);
    CCJFlatComboBox *AddList(int32_t NetworkSetup::*field, bool from1, const std::vector<QString> &texts);
    QWidget *AddReport(int32_t NetworkSetup::*field);
    QCheckBox *AddFolder(int32_t NetworkSetup::*field, const QString &text);
    void Build();
    void BuildServerColumn(SettingsForm &form);
    void BuildWifiColumn(SettingsForm &form);
    void ShowWifiPair();

    NetworkSetup setup_{};
    std::vector<TextField> texts_;
    std::vector<Checked> checked_;
    std::vector<Server> servers_;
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
