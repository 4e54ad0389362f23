/*
 * Reads pixels, window positions and parents straight from the X server through Xlib. Each public
 * function opens its own connection and closes it on return. The two window queries also set an
 * error trap after opening the display, so that the trap, destroyed first, puts the old handler
 * back before the connection closes. A failed connection or grab throws, while a bad window gives
 * an empty result.
 */
#include "screen_grab.h"

#include <bit>
#include <memory>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace panestest {
namespace {

struct DisplayClose {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct ImageFree {
    void operator()(XImage *image) const { XDestroyImage(image); }
};

DisplayPtr Open() {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d)
        throw std::runtime_error("cannot open the X display");
    return d;
}

// Asking about a window that is gone must fail the test, not exit the
// program as Xlib's default handler would.
int g_errors = 0;
int CountError(Display *, XErrorEvent *) {
    ++g_errors;
    return 0;
}

// The handler and its count belong to the whole process, so two traps must not overlap: the second
// would reset the count of the first.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *d) : display_(d), previous_(XSetErrorHandler(CountError)) { g_errors = 0; }
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    bool Failed() const {
        // Errors arrive asynchronously; this round trip brings in those of all earlier requests
        // before the count is read.
        XSync(display_, False);
        return g_errors != 0;
    }

private:
    Display *display_;
    int (*previous_)(Display *, XErrorEvent *);
};

uint8_t Component(unsigned long value, unsigned long mask) {
    if (mask == 0)
        return 0;
    // Scales a channel of any width to 8 bits. With mask 0xf800 the value moves down by 11 and a
    // full 31 becomes 31 * 255 / 31 = 255; a ten-bit 1023 is shifted right by 2, also giving 255.
    const int bits = std::popcount(mask);
    const unsigned long v = (value & mask) >> std::countr_zero(mask);
    return bits >= 8 ? uint8_t(v >> (bits - 8)) : uint8_t(v * 255 / ((1ul << bits) - 1));
}

} // namespace

displaytest::RgbImage GrabScreen(QRect rect) {
    DisplayPtr d = Open();
    const int screen = DefaultScreen(d.get());
    XImage *raw = XGetImage(d.get(), RootWindow(d.get(), screen), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!raw)
        throw std::runtime_error("XGetImage failed");
    std::unique_ptr<XImage, ImageFree> image(raw);
    const Visual *v = DefaultVisual(d.get(), screen);
    displaytest::RgbImage out(rect.width(), rect.height());
    // The pointer runs on from row to row, so the rows must be packed without padding.
    uint8_t *p = out.rgb.data();
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x, p += 3) {
            const unsigned long value = XGetPixel(image.get(), x, y);
            p[0] = Component(value, v->red_mask);
            p[1] = Component(value, v->green_mask);
            p[2] = Component(value, v->blue_mask);
        }
    return out;
}

QRect WindowOnScreen(uintptr_t window) {
    DisplayPtr d = Open();
    ErrorTrap trap(d.get());
    XWindowAttributes a{};
    Window child = 0;
    int x = 0, y = 0;
    const Window root = DefaultRootWindow(d.get());
    // The attributes hold a position relative to the parent, so the window's own corner is
    // translated to the root instead.
    if (!XGetWindowAttributes(d.get(), Window(window), &a) ||
        !XTranslateCoordinates(d.get(), Window(window), root, 0, 0, &x, &y, &child) || trap.Failed())
        return {};
    return QRect(x, y, a.width, a.height);
}

uintptr_t ParentWindow(uintptr_t window) {
    DisplayPtr d = Open();
    ErrorTrap trap(d.get());
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const bool ok = XQueryTree(d.get(), Window(window), &root, &parent, &children, &count);
    // Xlib allocates the child list, which has to be freed even though only the parent is wanted.
    if (children)
        XFree(children);
    return ok && !trap.Failed() ? parent : 0;
}

} // namespace panestest
