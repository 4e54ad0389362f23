/*
 * Builds one top-level X11 window with three equal panes and turns its X events into handler
 * calls. The constructor makes the windows, and pump, called again and again by the main loop,
 * waits briefly, drains the event queue and lays the panes out anew when the top window changes
 * size. The engine uses the pane ids over a connection of its own, so changes to them are synced
 * to the server before it is told.
 */
#include "play_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <poll.h>
#include <stdexcept>

namespace dashview::play {

struct PlayWindow::Impl {
    Display *display = nullptr;
    Window top = 0;
    Atom delete_atom = 0;
    // The size last laid out, which layout compares with to tell a resize from a mere move.
    int width = 0, height = 0;
};

PlayWindow::PlayWindow(int pane_width, int pane_height) : impl_(new Impl) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        // The destructor does not run when a constructor throws, so impl_ is freed by hand.
        delete impl_;
        throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    }
    impl_->display = d;
    const int screen = DefaultScreen(d);
    impl_->width = pane_width * 3;
    impl_->height = pane_height;
    impl_->top = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, unsigned(impl_->width), unsigned(impl_->height), 0,
                                     0, BlackPixel(d, screen));
    XStoreName(d, impl_->top, "dashview-play");
    XSelectInput(d, impl_->top, KeyPressMask | StructureNotifyMask);
    impl_->delete_atom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // Asks the window manager to send a ClientMessage on close instead of cutting the connection.
    XSetWMProtocols(d, impl_->top, &impl_->delete_atom, 1);
    for (int i = 0; i < 3; ++i) {
        Window pane = XCreateSimpleWindow(d, impl_->top, i * pane_width, 0, unsigned(pane_width), unsigned(pane_height),
                                          0, 0, BlackPixel(d, screen));
        // Panes select no key events, so a key pressed over one passes up to the top window.
        XSelectInput(d, pane, ExposureMask);
        panes_[size_t(i)] = pane;
    }
    XMapSubwindows(d, impl_->top);
    XMapWindow(d, impl_->top);
    // The engine reads the panes' sizes on its own connection: they must exist
    // on the server before it does.
    XSync(d, False);
}

PlayWindow::~PlayWindow() {
    // Destroys the three panes along with it.
    XDestroyWindow(impl_->display, impl_->top);
    XCloseDisplay(impl_->display);
    delete impl_;
}

void PlayWindow::layout(int width, int height) {
    if (width == impl_->width && height == impl_->height)
        return;
    impl_->width = width;
    impl_->height = height;
    // Rounds down: a width of 1282 gives panes of 427 and leaves one column bare at the right. The
    // lower bound of 1 below is there because X refuses windows of zero size.
    const int pane = width / 3;
    for (int i = 0; i < 3; ++i)
        XMoveResizeWindow(impl_->display, Window(panes_[size_t(i)]), i * pane, 0, unsigned(std::max(pane, 1)),
                          unsigned(std::max(height, 1)));
    XSync(impl_->display, False);
}

void PlayWindow::pump(const Handlers &h, int timeout_ms) {
    Display *d = impl_->display;
    // Events Xlib has already read no longer make the socket readable, so polling without this
    // test could sit out the timeout with work queued.
    if (!XPending(d)) {
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, timeout_ms);
    }
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress && h.key) {
            // Index 0 is the unshifted symbol: Shift+S still arrives as "s", and "+" on a US
            // keyboard as "equal".
            KeySym sym = XLookupKeysym(&e.xkey, 0);
            if (const char *name = XKeysymToString(sym))
                h.key(name);
        } else if (e.type == ConfigureNotify && e.xconfigure.window == impl_->top) {
            // The panes move first, so the resized handler finds their new sizes.
            layout(e.xconfigure.width, e.xconfigure.height);
            if (h.resized)
                h.resized();
        } else if (e.type == Expose && e.xexpose.count == 0 && h.exposed) {
            for (int i = 0; i < 3; ++i)
                if (panes_[size_t(i)] == e.xexpose.window)
                    h.exposed(i);
        } else if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == impl_->delete_atom && h.closed) {
            h.closed();
        }
    }
}

} // namespace dashview::play
