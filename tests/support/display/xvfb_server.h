// A private X server for tests that look at real windows, so they neither
// need nor disturb the desktop of whoever runs them.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace displaytest {

// The private server's one screen; host windows must fit on it.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Makes Xlib safe to use from several threads (SDL uses it from its own);
// must precede every other Xlib call in the process. Safe to call again.
void init_xlib_threads();

// Xvfb on a free display number, 24-bit screen, no TCP, never resetting. start() points
// DISPLAY at it; stop() puts DISPLAY back. With DASHVIEW_TEST_USE_DISPLAY=1
// and DISPLAY set, the existing display is used instead (to watch a test).
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // True once a client can connect; otherwise `why` says what went wrong.
    bool start(std::string* why = nullptr);
    void stop();

    bool running() const { return !display_.empty(); }
    const std::string& display_name() const { return display_; } // ":N"
    pid_t pid() const { return pid_; } // -1 on a borrowed display

private:
    bool launch(const std::string& program, std::string* why);
    bool wait_until_open(std::string* why);
    std::string log_text() const;

    pid_t pid_ = -1;
    std::string display_;
    bool had_display_ = false;
    std::string previous_display_;
    int log_fd_ = -1; // Xvfb's output
};

// Where Xvfb is, from PATH; empty when it is not installed.
std::string find_xvfb();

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
bool xvfb_available(std::string* why);

} // namespace displaytest

// Skips the current test, with the reason, when there is no display.
#define DISPLAYTEST_REQUIRE_DISPLAY()                                                                                  \
    do {                                                                                                               \
        std::string display_missing_;                                                                                  \
        if (!::displaytest::xvfb_available(&display_missing_))                                                         \
            GTEST_SKIP() << display_missing_;                                                                          \
    } while (false)
