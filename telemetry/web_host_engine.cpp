// The web host on Qt WebEngine, built as the loadable module.
#include "web_host.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <unistd.h>

namespace dashview {
namespace {

// Passes on the console lines of the page it shows, for the page's calls
// back into the window.
class HostPage : public QWebEnginePage {
public:
    HostPage(QWebEngineProfile *profile, const WebHostEvents &events) : QWebEnginePage(profile), events_(events) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &sourceId) override {
        const auto plain = QUrl::RemoveQuery | QUrl::RemoveFragment;
        if (events_.message && QUrl(sourceId).adjusted(plain) == url().adjusted(plain))
            events_.message(message);
    }

private:
    const WebHostEvents &events_;
};

// Keeps a top-level widget's native window inside another widget's window,
// also after Qt made it anew (it does when the view starts drawing through
// OpenGL).
class WindowKeeper : public QObject {
public:
    WindowKeeper(QWidget *host, QWidget *guest) : QObject(guest), host_(host) {
        guest->installEventFilter(this);
        guest->winId();
        Keep(guest);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::WinIdChange)
            Keep(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void Keep(QWidget *guest) {
        host_->winId();
        if (QWindow *w = guest->windowHandle(); w && w->parent() != host_->windowHandle())
            w->setParent(host_->windowHandle());
    }

    QWidget *host_;
};

class EngineHost : public WebHost {
public:
    EngineHost(QWidget *parent, const WebHostEvents &events) : events_(events) {
        // Inside the main window, a view drawn through OpenGL would make Qt
        // re-create that window with an OpenGL surface, and every native
        // window in it: the video panes the playback engine draws into would
        // vanish under it. As a window of its own, set into the parent's
        // window, it leaves them alone. The parent deletes it.
        view_ = new QWebEngineView();
        view_->setWindowFlag(Qt::FramelessWindowHint);
        new WindowKeeper(parent, view_); // owned by the view
        // An off-the-record profile: the map keeps no cache or cookies on
        // disk. Made after the view, so the view and its page go first.
        auto *profile = new QWebEngineProfile(parent);
        auto *page = new HostPage(profile, events_);
        page->setParent(view_);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        view_->setPage(page);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
            if (events_.loaded)
                events_.loaded(ok);
        });
    }
    QWidget *Widget() override { return view_; }
    void Load(const QUrl &url) override { view_->load(url); }
    void Run(const QString &script, std::function<void(const QVariant &)> done) override {
        view_->page()->runJavaScript(script, [done = std::move(done)](const QVariant &r) {
            if (done)
                done(r);
        });
    }

private:
    WebHostEvents events_;
    QWebEngineView *view_; // deleted by the parent widget
};

} // namespace
} // namespace dashview

extern "C" __attribute__((visibility("default"))) dashview::WebHost *
dashview_create_web_host(QWidget *parent, const dashview::WebHostEvents *events) {
    // The browser's sandbox refuses to start for root (CI runs as root); a
    // user's own choice of the variable stands.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new dashview::EngineHost(parent, *events);
}
