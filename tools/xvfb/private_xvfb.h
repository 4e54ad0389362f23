// A private X server (Xvfb) for programs that draw real windows without
// needing, or disturbing, the desktop of whoever runs them: the tests and
// the playback benchmark.
#pragma once

#include <string>

#include <sys/types.h>

namespace xvfb {

// Makes Xlib safe to use from several threads (SDL uses it from its own);
// must precede every other Xlib call in the process. Safe to call again.
void init_xlib_threads();

struct ServerOptions {
    int width = 1280; // the one 24-bit screen
    int height = 1024;
    bool use_existing = false; // borrow DISPLAY instead of starting a server
};

// Xvfb on a free display number, no TCP, never resetting. start() points
// DISPLAY at it; stop() puts DISPLAY back.
class XvfbServer {
public:
    explicit XvfbServer(ServerOptions options = {}) : options_(options) {}
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // True once a client can connect; otherwise `why` says what went wrong.
    bool start(std::string *why = nullptr);
    void stop();

    bool running() const { return !display_.empty(); }
    const std::string &display_name() const { return display_; } // ":N"
    pid_t pid() const { return pid_; }                           // -1 on a borrowed display

private:
    bool launch(const std::string &program, std::string *why);
    bool wait_until_open(std::string *why);
    std::string log_text() const;

    ServerOptions options_;
    pid_t pid_ = -1;
    std::string display_;
    bool had_display_ = false;
    std::string previous_display_;
    int log_fd_ = -1; // Xvfb's output
};

// Where Xvfb is, from PATH; empty when it is not installed.
std::string find_xvfb();

} // namespace xvfb
