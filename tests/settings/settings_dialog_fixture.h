// The settings dialog on a temporary card folder with SETTING, its message
// boxes answered and recorded by the test.
#pragma once

#include "dlg_settings.h"
#include "network_setup.h"
#include "record_setup.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace dashview {

// Tests set answer and chosenFolder, act on the dialog from Open, then look at messages,
// handedProportion and the files. The hooks hold a pointer to the fixture, so a dialog must not
// outlive it.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        res::SetLanguage(res::LANG_ENGLISH);
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("SETTING")));
    }

    QString File(const QString &name) const { return dir.path() + QStringLiteral("/SETTING/") + name; }
    QByteArray Bytes(const QString &name) const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Opening for writing alone truncates, so earlier content is gone. SETTING must exist, as
    // QFile makes no folders.
    void Put(const QString &name, const QByteArray &bytes) {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    template <typename T> void PutSetup(const QString &name, const T &setup) {
        Put(name, QByteArray(reinterpret_cast<const char *>(&setup), sizeof(T)));
    }
    // The size check doesn't stop the test, so the copy is limited to the bytes there are; what a
    // short file lacks stays zero.
    template <typename T> T Stored(const QString &name) const {
        T setup{};
        const QByteArray bytes = Bytes(name);
        EXPECT_EQ(bytes.size(), qsizetype(sizeof(T)));
        std::memcpy(&setup, bytes.constData(), std::min<size_t>(sizeof(T), size_t(bytes.size())));
        return setup;
    }

    std::unique_ptr<CDlgSettings> Open(SettingSource source = {}) {
        // A source of kind None is replaced by the temporary folder, so a test can't open the
        // dialog without a source through this helper.
        if (source.kind == SettingSource::None)
            source = {SettingSource::Folder, {}, dir.path().toStdString()};
        SettingsHooks hooks;
        // Reads answer when the box is asked for, not when the dialog is made, so a test may
        // change it between two actions.
        hooks.message = [this](QWidget *, const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            messages.push_back(text);
            return answer;
        };
        hooks.chooseFolder = [this](QWidget *, const QString &) { return chosenFolder; };
        hooks.openFormat = [this](QWidget *, int proportion) { handedProportion = proportion; };
        auto dialog = std::make_unique<CDlgSettings>(source, hooks);
        // Called by hand, because the dialog is handed back without being run.
        dialog->OnInitDialog();
        return dialog;
    }

    static RecordSetup DefaultRecord() {
        RecordSetup r{};
        DefaultRecordSetup(&r);
        return r;
    }
    static NetworkSetup DefaultNetwork() {
        NetworkSetup n{};
        DefaultNetworkSetup(&n);
        return n;
    }

    QTemporaryDir dir;
    std::vector<QString> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QString chosenFolder;
    // Stays -1 until the dialog calls the openFormat hook, which shows whether it did.
    int handedProportion = -1;
};

} // namespace dashview
