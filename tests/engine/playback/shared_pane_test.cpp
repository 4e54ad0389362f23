// Panes drawn into memory shared with the X server: the pictures reach their
// windows, and one wait covers every pane put before it.
#include "shared_pane.h"

#include "x11_panes.h"
#include "xvfb_server.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>

namespace {

using displaytest::HostWindow;
using displaytest::RgbPixel;

// SDL's video, made after the host window and gone before it: SDL's
// connection may still hold requests for the panes.
struct SdlVideo {
    SdlVideo() { EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST(SharedPane, PicturesPutTogetherAreOnScreenAfterOneWait) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    HostWindow host(400, 100, {{0, 0, 160, 90}, {200, 0, 160, 90}});
    SdlVideo video;
    const std::array<RgbPixel, 2> colours{RgbPixel{250, 20, 20}, RgbPixel{20, 20, 250}};
    std::array<SDL_Window *, 2> windows{};
    std::array<dashview::SharedPane *, 2> panes{};
    for (size_t i = 0; i < 2; ++i) {
        windows[i] = SDL_CreateWindowFrom(reinterpret_cast<const void *>(host.pane(i)));
        ASSERT_NE(windows[i], nullptr) << SDL_GetError();
        panes[i] = dashview::open_shared_pane(windows[i], 160, 90);
        ASSERT_NE(panes[i], nullptr) << "Xvfb offers shared memory";
        SDL_Renderer *r = dashview::shared_pane_renderer(panes[i]);
        ASSERT_NE(r, nullptr);
        SDL_SetRenderDrawColor(r, colours[i].r, colours[i].g, colours[i].b, 255);
        SDL_RenderClear(r);
        dashview::put_shared_pane(panes[i]);
    }
    dashview::wait_for_shared_panes(panes[0]);
    for (size_t i = 0; i < 2; ++i) {
        const displaytest::RgbImage shown = host.grab(i);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{80, 45}, std::pair{159, 89}})
            EXPECT_EQ(displaytest::pixel(shown, x, y), colours[i]) << "pane " << i << " at " << x << "," << y;
    }
    for (size_t i = 0; i < 2; ++i) {
        dashview::close_shared_pane(panes[i]);
        SDL_DestroyWindow(windows[i]);
    }
}

TEST(SharedPane, APaneWithoutASizeOrWindowIsNotMade) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    HostWindow host(200, 100, {{0, 0, 160, 90}});
    SdlVideo video;
    SDL_Window *window = SDL_CreateWindowFrom(reinterpret_cast<const void *>(host.pane(0)));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_EQ(dashview::open_shared_pane(window, 0, 90), nullptr);
    EXPECT_EQ(dashview::open_shared_pane(window, 160, -1), nullptr);
    EXPECT_EQ(dashview::open_shared_pane(nullptr, 160, 90), nullptr);
    // The calls that take none do nothing.
    dashview::put_shared_pane(nullptr);
    dashview::wait_for_shared_panes(nullptr);
    dashview::close_shared_pane(nullptr);
    EXPECT_EQ(dashview::shared_pane_renderer(nullptr), nullptr);
    SDL_DestroyWindow(window);
}

} // namespace
