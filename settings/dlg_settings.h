// The settings dialog: the record and network pages in a tab control, and
// Format, Initialize, Save and Close. Files are read once at start and
// written only by Save.
#pragma once

#include "dlg_settings_network.h"
#include "setting_files.h"
#include "setting_root.h"
#include "setting_store.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>

class QPushButton;

namespace dashview {

class CDlgSettingsRecord;
class CXTabCtrl;

// Where the dialog asks the user or hands work on; tests answer instead.
struct SettingsHooks {
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons)>
        message;
    // The card's folder when the source names none; empty when cancelled.
    std::function<QString(QWidget *parent, const QString &title)> chooseFolder;
    // Opens the card format dialog with the stored SD PROPORTION.
    std::function<void(QWidget *parent, int proportion)> openFormat;
};

class CDlgSettings : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSettings(SettingSource source, SettingsHooks hooks = {}, QWidget *parent = nullptr);
    ~CDlgSettings() override;

    // Start-up without the modal loop: captions, pages, where the files
    // are, loading and showing them.
    void OnInitDialog();
    // The dialog is on screen over its parent before it asks for the card's
    // folder or says what could not be loaded, so both appear over it.
    int exec() override;

    void OnFormat();
    void OnInitialize();
    void OnSave();

    CXTabCtrl *Tabs() const { return tabs_; }
    CDlgSettingsRecord *RecordPage() const { return record_; }
    CDlgSettingsNetwork *NetworkPage() const { return network_; }
    QPushButton *Button(int which) const; // 0 Format, 1 Initialize, 2 Save, 3 Close
    const SettingStore *Store() const { return store_.get(); }

private:
    void BuildPages();
    void LoadAllSettings();
    QString LoadFailureText(const QString &file, const LoadFailure &failure) const;
    // Shows the wrong field where it can be corrected.
    void PointAtWrongField(const CDlgSettingsNetwork::WrongField &wrong);
    QMessageBox::StandardButton Message(const QString &text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    SettingSource source_;
    SettingsHooks hooks_;
    std::unique_ptr<SettingStore> store_;
    CXTabCtrl *tabs_ = nullptr;
    CDlgSettingsRecord *record_ = nullptr;
    CDlgSettingsNetwork *network_ = nullptr;
    QPushButton *buttons_[4] = {};
    bool built_ = false;
    bool started_ = false;
};

} // namespace dashview
