/*
 * Reaches past Qt to Xlib over the display connection Qt itself holds; without it, both functions
 * do nothing.
 */
#include "native_window.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

namespace dashview {
namespace {

Display *QtDisplay() {
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

void SetBlackWindowBackground(QWidget *widget) {
    Display *d = QtDisplay();
    // internalWinId, unlike winId, doesn't create a missing window.
    const WId id = widget->internalWinId();
    if (!d || !id)
        return;
    // Setting the background repaints nothing, hence the clear.
    XSetWindowBackground(d, Window(id), BlackPixel(d, DefaultScreen(d)));
    XClearWindow(d, Window(id));
    XFlush(d);
}

void SyncWithXServer() {
    if (Display *d = QtDisplay())
        XSync(d, False);
}

} // namespace dashview
