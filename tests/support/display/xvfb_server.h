// A private X server for tests that look at real windows, so they neither
// need nor disturb the desktop of whoever runs them.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "private_xvfb.h"

namespace displaytest {

// The private server's one screen; host windows must fit on it.
constexpr int kScreenWidth = xvfb::ServerOptions{}.width;
constexpr int kScreenHeight = xvfb::ServerOptions{}.height;

using xvfb::find_xvfb;
using xvfb::init_xlib_threads;

// Xvfb for a test; with DASHVIEW_TEST_USE_DISPLAY=1 and DISPLAY set, the
// existing display is used instead (to watch a test).
class XvfbServer : public xvfb::XvfbServer {
public:
    XvfbServer();
};

// One X server for the whole test program. A test main registers it with
//   ::testing::AddGlobalTestEnvironment(new displaytest::XvfbEnvironment);
// (or links dashview_display_test_main, which does). Without Xvfb the
// tests that need a display skip; an Xvfb that fails to start fails them.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    XvfbServer server_;
};

// True when a display is there to test on; else `why` is the reason to skip.
bool xvfb_available(std::string *why);

} // namespace displaytest

// Skips the current test, with the reason, when there is no display.
#define DISPLAYTEST_REQUIRE_DISPLAY()                                                                                  \
    do {                                                                                                               \
        std::string display_missing_;                                                                                  \
        if (!::displaytest::xvfb_available(&display_missing_))                                                         \
            GTEST_SKIP() << display_missing_;                                                                          \
    } while (false)
