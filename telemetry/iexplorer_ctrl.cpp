/*
 * Hosts a page view that comes from a separately loaded module, and holds back script calls until
 * the page can take them. Navigate creates the view on first use and marks the page as not ready;
 * calls made from then on are queued as script text. The host's loaded event sets the ready flag
 * and sends the queue to RunNow, which later calls use directly.
 */
#include "iexplorer_ctrl.h"

#include "data_files.h"
#include "shared_gl_context.h"

#include <QLibrary>

namespace dashview {

namespace {

QString &ModulePath() {
    static QString path;
    return path;
}

// The result is kept for the whole process, failure included: a module that did not load is not
// tried again, and SetModulePath has an effect only before the first call.
CreateWebHostFn LoadModule() {
    static CreateWebHostFn create = [] {
        const QString path = ModulePath().isEmpty()
                                 ? FindRuntimeFile(QStringLiteral("libdashview_webhost.so"), RuntimeFileKind::Module)
                                 : ModulePath();
        if (!EnsureSharedGlContext()) {
            qWarning("map view unavailable: no OpenGL context");
            return CreateWebHostFn(nullptr);
        }
        QLibrary module(path);
        auto fn = reinterpret_cast<CreateWebHostFn>(module.resolve(kCreateWebHostSymbol));
        if (!fn)
            qWarning("map view unavailable: %s", qPrintable(module.errorString()));
        return fn; // the module stays loaded: QLibrary does not unload on destruction
    }();
    return create;
}

} // namespace

CIExplorerCtrl::CIExplorerCtrl(QWidget *parent) : QWidget(parent) {}

// Members are destroyed before QWidget's destructor deletes the remaining children, so without
// this a child view would outlast host_ and events_.
CIExplorerCtrl::~CIExplorerCtrl() {
    // The view and its page first, while the host they report to still lives.
    if (host_)
        delete host_->Widget();
}

void CIExplorerCtrl::SetModulePath(const QString &path) {
    ModulePath() = path;
}

bool CIExplorerCtrl::CreateView() {
    const CreateWebHostFn create = LoadModule();
    if (!create)
        return false;
    events_.loaded = [this](bool ok) {
        // Set before the signal, so a slot that calls RunScript from pageLoaded runs its script at
        // once, ahead of the queued ones.
        ready_ = ok;
        emit pageLoaded(ok);
        // The queue is moved out before it is run, so a call that reaches pending_ meanwhile
        // cannot disturb the loop. It is emptied after a failed load too.
        auto calls = std::exchange(pending_, {});
        if (ok)
            for (auto &[script, done] : calls)
                RunNow(script, std::move(done));
    };
    events_.message = [this](const QString &text) { emit pageMessage(text); };
    // The host gets the address of events_, so the callbacks are set first and the member must
    // stay in place.
    host_.reset(create(this, &events_));
    if (!host_)
        return false;
    host_->Widget()->setGeometry(rect());
    host_->Widget()->show();
    return true;
}

bool CIExplorerCtrl::Navigate(const QUrl &url) {
    if (!host_ && !CreateView())
        return false;
    // Cleared before Load, so calls for the new page are queued and do not run in the old one.
    ready_ = false;
    pending_.clear(); // they were meant for the page being left
    url_ = url;
    host_->Load(url);
    return true;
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
    if (!host_) {
        if (done)
            done(QString()); // no document: nothing runs
        return;
    }
    if (!ready_) {
        pending_.emplace_back(ScriptSource(call), std::move(done));
        return;
    }
    RunNow(ScriptSource(call), std::move(done));
}

void CIExplorerCtrl::RunNow(const QString &script, ScriptDone done) {
    host_->Run(script, [done = std::move(done)](const QVariant &r) {
        if (done)
            done(r.typeId() == QMetaType::QString ? r.toString() : QString());
    });
}

void CIExplorerCtrl::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (host_)
        host_->Widget()->setGeometry(rect());
}

} // namespace dashview
