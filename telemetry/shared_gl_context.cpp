#include "shared_gl_context.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <memory>

QT_BEGIN_NAMESPACE
// Qt's own, exported for modules that make the shared context late, as the
// web engine itself does in later versions.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace dashview {
namespace {

QOpenGLContext *madeHere = nullptr;

void DropSharedContext() {
    if (qt_gl_global_share_context() == madeHere)
        qt_gl_set_global_share_context(nullptr);
    delete madeHere;
    madeHere = nullptr;
}

} // namespace

// Qt::AA_ShareOpenGLContexts before the application object would make the
// context at every start: an OpenGL driver loaded before the window shows,
// which with a software driver costs seconds. Made here, only a session that
// shows a map pays for it.
bool EnsureSharedGlContext() {
    if (qt_gl_global_share_context())
        return true;
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create())
        return false;
    madeHere = context.release();
    qt_gl_set_global_share_context(madeHere);
    qAddPostRoutine(DropSharedContext);
    // Read by the widgets that draw through OpenGL, the web view among them.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

} // namespace dashview
