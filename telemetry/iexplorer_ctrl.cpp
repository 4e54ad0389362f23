#include "iexplorer_ctrl.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace dashview {

namespace {

// Passes on the console lines of the page it shows, for the page's calls
// back into the window.
class HostPage : public QWebEnginePage {
public:
    HostPage(QWebEngineProfile *profile, CIExplorerCtrl *host) : QWebEnginePage(profile, host), host_(host) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &sourceId) override {
        if (QUrl(sourceId).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) ==
            url().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment))
            emit host_->pageMessage(message);
    }

private:
    CIExplorerCtrl *host_;
};

} // namespace

CIExplorerCtrl::CIExplorerCtrl(QWidget *parent) : QWidget(parent) {}

void CIExplorerCtrl::CreateView() {
    // The browser's sandbox refuses to start for root (CI runs as root);
    // a user's own choice of the variable stands.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    view_ = new QWebEngineView(this);
    // An off-the-record profile: the map keeps no cache or cookies on disk.
    // Made after the view, so the view and its page go first at the end.
    auto *profile = new QWebEngineProfile(this);
    auto *page = new HostPage(profile, this);
    page->setParent(view_);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setGeometry(rect());
    view_->show();
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        ready_ = ok;
        emit pageLoaded(ok);
        auto calls = std::exchange(pending_, {});
        if (ok)
            for (auto &[script, done] : calls)
                view_->page()->runJavaScript(script, [done](const QVariant &r) {
                    if (done)
                        done(r.typeId() == QMetaType::QString ? r.toString() : QString());
                });
    });
}

void CIExplorerCtrl::Navigate(const QUrl &url) {
    if (!view_)
        CreateView();
    ready_ = false;
    pending_.clear(); // they were meant for the page being left
    url_ = url;
    view_->load(url);
}

void CIExplorerCtrl::RunScript(const QString &call, ScriptDone done) {
    const auto parsed = ParseScriptCall(call);
    if (!parsed) {
        if (done)
            done(QString());
        return;
    }
    RunFunction(*parsed, std::move(done));
}

void CIExplorerCtrl::RunFunction(const ScriptCall &call, ScriptDone done) {
    if (!view_) {
        if (done)
            done(QString()); // no document: nothing runs
        return;
    }
    const QString script = ScriptSource(call);
    if (!ready_) {
        pending_.emplace_back(script, std::move(done));
        return;
    }
    view_->page()->runJavaScript(script, [done](const QVariant &r) {
        if (done)
            done(r.typeId() == QMetaType::QString ? r.toString() : QString());
    });
}

void CIExplorerCtrl::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (view_)
        view_->setGeometry(rect());
}

} // namespace dashview
