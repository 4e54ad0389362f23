/*
 * Opens an X11 window with child panes at given rectangles and reads back what they show as RGB
 * images. The constructor creates and maps the windows and returns only once the server has
 * reported each of them mapped. Moving or resizing a pane ends with a sync, so the server has
 * handled the request before the call returns. The object owns its display connection, and
 * release() closes it both for the destructor and for a constructor that fails while waiting.
 */
#include "x11_panes.h"
#include "xvfb_server.h" // gtest before Xlib: Xlib's None and Bool macros break gtest

#include <bit>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace displaytest {
namespace {

// Only against hangs: without a window manager, mapping is immediate.
constexpr auto kMapTimeout = std::chrono::seconds(10);
constexpr int kPollStepMs = 20;

struct XImageFree {
    void operator()(XImage *image) const { XDestroyImage(image); }
};

// One colour component of a TrueColor pixel, scaled to 0..255 whatever the
// visual's mask width.
uint8_t component(unsigned long value, unsigned long mask) {
    // An empty mask has no lowest set bit, and the shift worked out from it would be as wide as
    // the type.
    if (mask == 0)
        return 0;
    // A 5-bit mask 0xF800 gives shift 11 and bits 5, so the value 0x8000 becomes v = 16 and then
    // 16 * 255 / 31 = 131. Masks of 8 bits or more keep just their top 8: 1023 in 10 bits gives
    // 255.
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    unsigned long v = (value & mask) >> shift;
    if (bits >= 8)
        return uint8_t(v >> (bits - 8));
    return uint8_t(v * 255 / ((1ul << bits) - 1));
}

// Takes the set by value and strikes out windows as their MapNotify arrives, so the caller's set
// stays whole.
void wait_mapped(Display *display, std::set<Window> pending) {
    auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
    while (!pending.empty()) {
        // XPending() also flushes the output buffer, which sends the map requests on their way.
        // XNextEvent() would block on an empty queue, hence the check before each call.
        while (!pending.empty() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                pending.erase(event.xmap.window);
        }
        if (pending.empty())
            break;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("host windows were not mapped in time");
        // Sleeps until the server sends something, but only for a short step, so the deadline is
        // still checked when nothing arrives.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, kPollStepMs);
    }
}

void check_size(int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("window sizes must be positive");
}

} // namespace

HostWindow::HostWindow(int width, int height, const std::vector<PixelRect> &panes) {
    // All sizes are checked before the display is opened, so a bad one throws with nothing to
    // release. X itself does not accept windows of zero size.
    check_size(width, height);
    for (const PixelRect &r : panes)
        check_size(r.width, r.height);
    init_xlib_threads();
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        const char *name = std::getenv("DISPLAY");
        throw std::runtime_error(std::string("cannot open the X display ") + (name ? name : "(DISPLAY unset)"));
    }
    int screen = DefaultScreen(display_);
    unsigned long black = BlackPixel(display_, screen);
    Window top = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                     black, black);
    top_ = top;
    XStoreName(display_, top, "dashview test host");
    std::set<Window> all{top};
    for (const PixelRect &r : panes) {
        Window pane =
            XCreateSimpleWindow(display_, top, r.x, r.y, unsigned(r.width), unsigned(r.height), 0, black, black);
        panes_.push_back(pane);
        all.insert(pane);
    }
    // Must come before the mapping: a MapNotify sent before the events are selected is never
    // delivered, and wait_mapped() would run into its timeout.
    for (Window w : all)
        XSelectInput(display_, w, StructureNotifyMask);
    // The panes are mapped first but become viewable only with their parent, so they appear
    // together with it.
    XMapSubwindows(display_, top);
    XMapWindow(display_, top);
    try {
        wait_mapped(display_, all);
    } catch (...) {
        release(); // the destructor does not run for a throwing constructor
        throw;
    }
    // Nothing reads this connection's events from here on; keep none.
    for (Window w : all)
        XSelectInput(display_, w, NoEventMask);
    // True discards the events still queued from before the masks were cleared.
    XSync(display_, True);
}

HostWindow::~HostWindow() {
    release();
}

void HostWindow::release() {
    // A null display means the connection is already closed, so a repeated call does nothing.
    if (!display_)
        return;
    XDestroyWindow(display_, Window(top_)); // and the panes with it
    XCloseDisplay(display_);
    display_ = nullptr;
}

uintptr_t HostWindow::pane(size_t i) const {
    // at() throws std::out_of_range for a bad index, which also covers the calls that go through
    // pane().
    return panes_.at(i);
}

PixelRect HostWindow::pane_geometry(size_t i) const {
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, Window(pane(i)), &root, &x, &y, &width, &height, &border, &depth))
        throw std::runtime_error("cannot get the geometry of a pane");
    // The position is relative to the top window, the same terms in which the constructor and
    // move_pane() take it.
    return {x, y, int(width), int(height)};
}

void HostWindow::resize_pane(size_t i, int width, int height) {
    check_size(width, height);
    XResizeWindow(display_, Window(pane(i)), unsigned(width), unsigned(height));
    sync();
}

void HostWindow::move_pane(size_t i, int x, int y) {
    XMoveWindow(display_, Window(pane(i)), x, y);
    sync();
}

RgbImage HostWindow::grab(size_t i) const {
    return grab_drawable(pane(i));
}

RgbImage HostWindow::grab_window() const {
    return grab_drawable(top_);
}

void HostWindow::sync() const {
    // Waits until the server has processed all requests sent so far; False keeps queued events.
    XSync(display_, False);
}

RgbImage HostWindow::grab_drawable(uintptr_t id) const {
    Window window = Window(id);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a))
        throw std::runtime_error("cannot get the attributes of a window");
    // XGetImage fails (and Xlib's default handler exits) on unviewable windows.
    if (a.map_state != IsViewable)
        throw std::runtime_error("the window to grab is not viewable");
    // The visual's colour masks are what component() needs to split a pixel, and they carry that
    // meaning only for these two classes.
    const Visual *visual = a.visual;
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        throw std::runtime_error("only TrueColor/DirectColor visuals can be grabbed");
    std::unique_ptr<XImage, XImageFree> image(
        XGetImage(display_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap));
    if (!image)
        throw std::runtime_error("XGetImage failed");
    RgbImage out(a.width, a.height);
    // Moves on 3 bytes per pixel in row order, which matches the unpadded layout of RgbImage.
    uint8_t *p = out.rgb.data();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x, p += 3) {
            unsigned long value = XGetPixel(image.get(), x, y);
            p[0] = component(value, visual->red_mask);
            p[1] = component(value, visual->green_mask);
            p[2] = component(value, visual->blue_mask);
        }
    return out;
}

} // namespace displaytest
