// Host windows on the private server: panes sit where they were asked to,
// and what is drawn into them with plain Xlib reads back exactly.
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h> // before Xlib, whose None and Bool macros break it

#include "frame_reader.h"
#include "test_frames.h"
#include "x11_panes.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace displaytest {
namespace {

constexpr RgbPixel kWhite{255, 255, 255};
constexpr RgbPixel kBlack{0, 0, 0};

// X colour components are 16 bits wide. Multiplying by 257 repeats the byte in both halves, so 12
// becomes 3084 and 255 becomes exactly 65535, which still fits uint16_t. A refused colour throws,
// which ends the running test.
unsigned long x_pixel(Display *d, RgbPixel c) {
    XColor colour{};
    colour.red = uint16_t(c.r * 257);
    colour.green = uint16_t(c.g * 257);
    colour.blue = uint16_t(c.b * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour))
        throw std::runtime_error("XAllocColor failed");
    return colour.pixel;
}

// The rectangle is in pane coordinates, not window coordinates. Xlib buffers requests, so the
// closing sync makes sure the server has drawn before the caller grabs.
void fill(const HostWindow &host, size_t pane, PixelRect r, RgbPixel colour) {
    Display *d = host.display();
    Window w = Window(host.pane(pane));
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, x_pixel(d, colour));
    XFillRectangle(d, w, gc, r.x, r.y, unsigned(r.width), unsigned(r.height));
    XFreeGC(d, gc);
    host.sync();
}

// An 8-bit component placed in a TrueColor mask of any width.
unsigned long place(unsigned long mask, uint8_t value) {
    // Shifting out the trailing zeros leaves the largest value the field can hold: 0xF800 gives
    // 31.
    unsigned long max = mask >> std::countr_zero(mask);
    // Adding 127 rounds to the nearest step instead of down: 90 in a 5-bit field gives 2917 / 255
    // = 11, where plain division gives 10. With an 8-bit field the value comes through unchanged.
    // The shift binds last, so it moves the finished quotient into place.
    return (value * max + 127) / 255 << std::countr_zero(mask);
}

void put_picture(const HostWindow &host, size_t pane, const RgbImage &img) {
    Display *d = host.display();
    int screen = DefaultScreen(d);
    Visual *v = DefaultVisual(d, screen);
    // With no data and a line length of 0, Xlib works out bytes_per_line itself, padding each row
    // to 32 bits. The buffer can be sized only after this call.
    XImage *image = XCreateImage(d, v, unsigned(DefaultDepth(d, screen)), ZPixmap, 0, nullptr, unsigned(img.width),
                                 unsigned(img.height), 32, 0);
    // A failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_NE(image, nullptr);
    // This must come from malloc, because XDestroyImage releases it with free. The size uses
    // bytes_per_line rather than the width, so row padding is covered.
    image->data = static_cast<char *>(std::malloc(size_t(image->bytes_per_line) * size_t(img.height)));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            RgbPixel p = pixel(img, x, y);
            XPutPixel(image, x, y, place(v->red_mask, p.r) | place(v->green_mask, p.g) | place(v->blue_mask, p.b));
        }
    GC gc = XCreateGC(d, Window(host.pane(pane)), 0, nullptr);
    XPutImage(d, Window(host.pane(pane)), gc, image, 0, 0, 0, 0, unsigned(img.width), unsigned(img.height));
    XFreeGC(d, gc);
    XDestroyImage(image); // frees the pixels as well
    host.sync();
}

class HostWindowTest : public ::testing::Test {
protected:
    // The skip macro returns from the function it stands in, so it is used directly in SetUp,
    // where a skip also keeps the test body from running.
    void SetUp() override { DISPLAYTEST_REQUIRE_DISPLAY(); }
};

TEST_F(HostWindowTest, PanesShowWhatIsDrawnWhereTheyAre) {
    struct Pane {
        PixelRect rect;
        RgbPixel colour; // unequal components catch swapped or mis-scaled masks
    };
    // The rectangles neither overlap nor leave the 700 x 600 host: the third ends at x 660 and y
    // 560. An overlap would hide pixels that are read back below.
    const Pane panes[] = {
        {{0, 0, 320, 180}, {255, 0, 0}},
        {{330, 10, 200, 150}, {12, 200, 77}},
        {{20, 200, 640, 360}, {40, 90, 250}},
    };
    std::vector<PixelRect> rects;
    for (const Pane &p : panes)
        rects.push_back(p.rect);
    HostWindow host(700, 600, rects);
    ASSERT_EQ(host.pane_count(), std::size(panes));
    for (size_t i = 0; i < std::size(panes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.pane_geometry(i), panes[i].rect);
        // This has to run before the first fill of the pane.
        EXPECT_TRUE(content_bounds(host.grab(i), 0).empty()) << "an untouched pane must be black";
        fill(host, i, {0, 0, panes[i].rect.width, panes[i].rect.height}, panes[i].colour);
        fill(host, i, {5, 7, 20, 10}, kWhite);
    }
    // Taken after all panes are painted, so a pane that drew over a neighbour would show up here.
    RgbImage whole = host.grab_window();
    for (size_t i = 0; i < std::size(panes); ++i) {
        SCOPED_TRACE(i);
        const PixelRect &r = panes[i].rect;
        RgbImage img = host.grab(i);
        ASSERT_EQ(img.width, r.width);
        ASSERT_EQ(img.height, r.height);
        EXPECT_EQ(pixel(img, 0, 0), panes[i].colour);
        // The last row and column catch a pane or a grab that is one pixel short.
        EXPECT_EQ(pixel(img, r.width - 1, r.height - 1), panes[i].colour);
        // Only the white box may count at this threshold, although the pane colours have single
        // components as high as 250 and 255.
        EXPECT_EQ(content_bounds(img, 200), (PixelRect{5, 7, 20, 10}));
        EXPECT_EQ(pixel(whole, r.x, r.y), panes[i].colour);
        // Pane coordinates plus the pane's origin give window coordinates: for the second pane,
        // (5, 7) is found at (335, 17).
        EXPECT_EQ(pixel(whole, r.x + 5, r.y + 7), kWhite);
        EXPECT_EQ(pixel(whole, r.x + r.width - 1, r.y + r.height - 1), panes[i].colour);
    }
    EXPECT_EQ(pixel(whole, 699, 599), kBlack) << "outside the panes the host is black";
}

TEST_F(HostWindowTest, ResizedAndMovedPaneReadsBackAtItsNewPlace) {
    enum class Op { resize, move };
    struct Step {
        Op op;
        // Width and height for a resize, x and y for a move.
        int a, b;
        PixelRect expected;
    };
    // The steps build on each other: a resize must keep the position and a move must keep the
    // size, so the third step still expects the pane at (100, 50).
    const Step steps[] = {
        {Op::resize, 300, 200, {0, 0, 300, 200}},
        {Op::move, 100, 50, {100, 50, 300, 200}},
        {Op::resize, 40, 30, {100, 50, 40, 30}},
        {Op::move, 0, 0, {0, 0, 40, 30}},
    };
    HostWindow host(640, 480, {{0, 0, 160, 120}});
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message()
                     << "after " << (step.op == Op::resize ? "resize" : "move") << " to " << step.expected);
        if (step.op == Op::resize)
            host.resize_pane(0, step.a, step.b);
        else
            host.move_pane(0, step.a, step.b);
        EXPECT_EQ(host.pane_geometry(0), step.expected);
        // Repainting the whole pane after each step leaves the checks below independent of what
        // the server kept from before.
        fill(host, 0, {0, 0, step.expected.width, step.expected.height}, kWhite);
        RgbImage img = host.grab(0);
        EXPECT_EQ(img.width, step.expected.width);
        EXPECT_EQ(img.height, step.expected.height);
        EXPECT_EQ(content_bounds(img, 200), (PixelRect{0, 0, img.width, img.height}));
        // The host shows the pane only where it now is.
        EXPECT_EQ(content_bounds(host.grab_window(), 200), step.expected);
    }
}

TEST_F(HostWindowTest, FramePutIntoAPaneReadsBackFromItsGrab) {
    struct Shown {
        PixelRect pane;
        int channel;
        int64_t index;
    };
    // Channel and index differ between the panes, so swapped panes cannot pass.
    const Shown shown[] = {{{0, 0, 640, 360}, 2, 4321}, {{650, 0, 140, 80}, 3, 57}};
    HostWindow host(800, 400, {shown[0].pane, shown[1].pane});
    // Both panes are filled before either is read, so the second picture would be caught damaging
    // the first.
    for (size_t i = 0; i < std::size(shown); ++i) {
        const Shown &s = shown[i];
        recgen::FramePtr frame = painted_frame(s.pane.width, s.pane.height, s.channel, s.index, {30, 1});
        put_picture(host, i, rgb_from_frame(frame.get()));
    }
    for (size_t i = 0; i < std::size(shown); ++i) {
        const Shown &s = shown[i];
        RgbImage img = host.grab(i);
        std::optional<FrameInfo> info = read_frame(img, {0, 0, img.width, img.height}, s.pane.width, s.pane.height);
        // This must be an assertion that stops the test, since info is dereferenced next. The
        // message, and with it the saved image, is produced only on failure.
        ASSERT_TRUE(info) << "pane " << i << ": " << keep_for_inspection(img, "pane-" + std::to_string(i));
        EXPECT_EQ(*info, painted_info(s.channel, s.index, {30, 1}));
    }
}

} // namespace
} // namespace displaytest
