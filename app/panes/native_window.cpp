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
  const WId id = widget->internalWinId();
  if (!d || !id)
    return;
  XSetWindowBackground(d, Window(id), BlackPixel(d, DefaultScreen(d)));
  XClearWindow(d, Window(id));
  XFlush(d);
}

void PaintWindowBlack(QWidget *widget) {
  Display *d = QtDisplay();
  const WId id = widget->internalWinId();
  if (!d || !id)
    return;
  // Drawn, not cleared: the server may not repaint a GL window's background.
  GC gc = XCreateGC(d, Window(id), 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
  XFillRectangle(d, Window(id), gc, 0, 0, unsigned(widget->width()), unsigned(widget->height()));
  XFreeGC(d, gc);
  XSync(d, False);
}

void SyncWithXServer() {
  if (Display *d = QtDisplay())
    XSync(d, False);
}

} // namespace dashview
