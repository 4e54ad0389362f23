// Start-up, shut-down and the window's own events (painting aside).
#include "dashview_dlg.h"

#include "button_texts.h"
#include "dlg_drive_sel.h"
#include "drive_monitor.h"
#include "info_dialog.h"
#include "language_choice.h"
#include "main_layout.h"
#include "playback_note.h"
#include "skin.h"
#include "string_table.h"
#include "telemetry_presenter.h"
#include "user_noti.h"
#include "wnd_screen_base.h"

#include <jekt.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

namespace dashview {

CDashviewDlg::CDashviewDlg(const QString &version, Options options)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), options_(std::move(options)), version_(version) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowIcon(res::AppIcon());
    SelectLanguage();
    setWindowTitle(res::LoadString(res::IDS_APP_TITLE));
    CreateVideoArea();
    StartEngine();
    CreateControls();
    InitControls();
    note_ = new CPlaybackNote(this, list_);
    ReadViewSettings();
    CreateKeys();
    if (options_.watchDrives)
        WatchDrives();
    CL_Marl_Start();
}

CDashviewDlg::~CDashviewDlg() {
    ShutDown();
}

void CDashviewDlg::SelectLanguage() {
    // Linux always tells its version, so the "cannot read OS version" path
    // never runs here.
    const QString ini = options_.playerIni.isEmpty() ? DefaultPlayerIniPath() : options_.playerIni;
    language_ = ChooseLanguage(ReadLanguageSetting(ini), QLocale::system().language());
    res::SetLanguage(language_);
    res::InstallStandardButtonTexts();
}

void CDashviewDlg::CreateVideoArea() {
    videoArea_ = new CWndScreenBase(this);
    videoArea_->setObjectName(QStringLiteral("WndScreenBase"));
    videoArea_->setGeometry(6, 43, 638, 312);
    controls_[IDW_VIDEO_AREA] = videoArea_;
    connect(videoArea_, &CWndScreenBase::wheelInGrid, this,
            [this] { videoArea_->ShowNote(res::LoadString(res::IDS_ENLARGE_FIRST)); });
}

void CDashviewDlg::StartEngine() {
    engineReady_ = engine_.Init() != 0;
    if (!engineReady_)
        return; // the engine refuses every command from now on
    engine_.SetWindows(videoArea_->PaneWindowIds());
    QPointer<CDashviewDlg> self(this);
    // Called on the engine's threads: only ever queue.
    engine_.SetNotifyWindow(
        [self](int code, int64_t value) {
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self, code, value] {
                        if (self)
                            self->OnPlayerPosition(code, value);
                    },
                    Qt::QueuedConnection);
        },
        100);
    engine_.SetMessageHandler([self](const char *text) {
        const QString message = QString::fromUtf8(text);
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self, message] {
                    if (self)
                        self->ShowEngineMessage(message);
                },
                Qt::QueuedConnection);
    });
    connect(videoArea_, &CWndScreenBase::screenStateChanged, this,
            [this] { UpdateFlipMirrorChecks(engine_.GetState()); });
    connect(videoArea_, &CWndScreenBase::panesResized, this, [this] { engine_.HostResized(); });
    connect(videoArea_, &CWndScreenBase::paneExposed, this, [this](int ch) { engine_.HostExposed(ch); });
}

void CDashviewDlg::WatchDrives() {
    driveMonitor_ = new DriveMonitor(this);
    connect(driveMonitor_, &DriveMonitor::driveChange, this, &CDashviewDlg::OnDriveChange);
    driveMonitor_->Start(); // without udev there are no drive events, silently
}

void CDashviewDlg::ShutDown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    // A close request may come while a recording plays: stop it before the
    // engine goes.
    if (engineReady_ && engine_.GetState() != STATE_STOPPED)
        engine_.Stop();
    rows_.clear();
    delete videoArea_;
    videoArea_ = nullptr;
    controls_.erase(IDW_VIDEO_AREA);
    StopTripSurvey();  // it reads through the library stopped below
    WaitForListLoad(); // so does this
    engine_.Uninit();
    catalog_.CloseCardDevice();
    CL_Marl_Stop();
}

void CDashviewDlg::reject() {
    // QDialog ends on Escape through reject(); Escape asks first instead.
    OnExit();
}

void CDashviewDlg::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // never closes the window
        return;
    case Qt::Key_Escape:
        event->accept();
        OnExit();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CDashviewDlg::mousePressEvent(QMouseEvent *event) {
    if (!fullScreen_ && event->button() == Qt::LeftButton && event->position().y() <= kDragBandHeight) {
        if (QWindow *w = windowHandle())
            w->startSystemMove();
    }
    QDialog::mousePressEvent(event);
}

void CDashviewDlg::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    if (fullScreen_)
        ApplyLayout(1); // the maximised size arrives after the switch
}

void CDashviewDlg::OnExit() {
    if (Ask(res::LoadString(res::IDS_QUIT), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    OnStop();
    done(0);
}

QMessageBox::StandardButton CDashviewDlg::Ask(const QString &text, QMessageBox::StandardButtons buttons) {
    if (options_.hooks.messageBox)
        return options_.hooks.messageBox(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, QString(), text, buttons, this);
    if (buttons & QMessageBox::Yes)
        box.setIcon(QMessageBox::Question);
    return QMessageBox::StandardButton(box.exec());
}

void CDashviewDlg::ShowEngineMessage(const QString &text) {
    // A failing slot can report several channels at once: one box at a time.
    if (engineMessageShown_)
        return;
    engineMessageShown_ = true;
    if (options_.hooks.messageBox)
        options_.hooks.messageBox(text, QMessageBox::Ok);
    else
        QMessageBox::warning(this, res::LoadString(res::IDS_ENGINE_MESSAGE_TITLE), text);
    engineMessageShown_ = false;
}

} // namespace dashview
