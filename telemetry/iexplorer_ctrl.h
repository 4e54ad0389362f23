// A host for a web page inside the window: navigation and calls of the
// page's script functions. The web engine is created on the first
// navigation, so a window that never shows a page never starts it.
#pragma once

#include "map_script.h"
#include "web_host.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dashview {

class CIExplorerCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CIExplorerCtrl(QWidget *parent);
    ~CIExplorerCtrl() override;

    // The web engine module; by default beside the program. Tests, which
    // live elsewhere, name it.
    static void SetModulePath(const QString &path);
    // False when the web engine module cannot be loaded.
    bool Navigate(const QUrl &url);
    // Runs the function named in a "javascript:Name('a', 'b')" call string;
    // `done` receives its string result ("" for anything else). The page
    // answers later: the engine runs scripts on its own schedule.
    using ScriptDone = std::function<void(const QString &)>;
    void RunScript(const QString &call, ScriptDone done = {});
    void RunFunction(const ScriptCall &call, ScriptDone done = {});

    // The page view (a QWebEngineView); nullptr until the first navigation.
    QWidget *View() const { return host_ ? host_->Widget() : nullptr; }
    bool PageReady() const { return ready_; }

signals:
    // The page finished loading (true) or failed (false).
    void pageLoaded(bool ok);
    // A console line of the page itself (not of pages it may have led to).
    void pageMessage(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool CreateView();
    void RunNow(const QString &script, ScriptDone done);

    std::unique_ptr<WebHost> host_;
    WebHostEvents events_;
    QUrl url_;
    bool ready_ = false;
    // Calls made before the page is ready run once it is, in order.
    std::vector<std::pair<QString, ScriptDone>> pending_;
};

} // namespace dashview
