// Start-up of the viewer: the time from starting the program to its main
// window on screen, for one or more builds of it, run in turns on one
// private X server so that they share the machine's load.
//
//   bench_startup [--runs N] PROGRAM [PROGRAM...]
#include "bench_common.hpp"
#include "bench_display.hpp"
#include "private_xvfb.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The main window is far larger than anything else a Qt program maps
// before it (tool tips, menus, the clipboard's hidden window).
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 400;
constexpr double kGiveUpSeconds = 180;

int runs = 7;
std::vector<std::string> programs;

struct Display_ {
    Display *x = nullptr;
    ~Display_() {
        if (x)
            XCloseDisplay(x);
    }
};

// Waits for a large top-level window to be mapped; its size comes with the
// window's creation, the map says it is shown.
bool wait_for_main_window(Display *x, const jektbench::Stopwatch &clock, pid_t pid) {
    std::map<Window, bool> large;
    while (clock.seconds() < kGiveUpSeconds) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == CreateNotify)
                large[e.xcreatewindow.window] =
                    e.xcreatewindow.width >= kMinWindowWidth && e.xcreatewindow.height >= kMinWindowHeight;
            else if (e.type == ConfigureNotify)
                large[e.xconfigure.window] =
                    e.xconfigure.width >= kMinWindowWidth && e.xconfigure.height >= kMinWindowHeight;
            else if (e.type == MapNotify && large[e.xmap.window])
                return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            throw std::runtime_error("the program ended before it showed a window");
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, 100);
    }
    return false;
}

double time_one_start(Display *x, const std::string &program) {
    XSync(x, True); // forget the events of the run before
    jektbench::Stopwatch clock;
    // Leak checking at exit would only slow the end of a sanitizer build.
    const pid_t pid = jektbench::start_program({program}, {"ASAN_OPTIONS=detect_leaks=0"});
    const bool shown = wait_for_main_window(x, clock, pid);
    const double seconds = clock.seconds();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!shown)
        throw std::runtime_error(program + " showed no window in time");
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int run() {
    jektbench::warn_if_instrumented();
    xvfb::init_xlib_threads();
    xvfb::XvfbServer server;
    std::string why;
    if (!server.start(&why))
        throw std::runtime_error("no X server: " + why);
    Display_ display;
    display.x = XOpenDisplay(nullptr);
    if (!display.x)
        throw std::runtime_error("cannot connect to " + server.display_name());
    XSelectInput(display.x, DefaultRootWindow(display.x), SubstructureNotifyMask);

    // Once each first, unmeasured: the first start pays for cold file caches.
    for (const std::string &p : programs)
        time_one_start(display.x, p);
    std::vector<std::vector<double>> times(programs.size());
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < programs.size(); ++i)
            times[i].push_back(time_one_start(display.x, programs[i]));

    const double first = median(times[0]);
    for (size_t i = 0; i < programs.size(); ++i) {
        const auto [lo, hi] = std::minmax_element(times[i].begin(), times[i].end());
        std::printf("%s: median %.2f s (min %.2f, max %.2f, %d runs), %.2f x the first\n", programs[i].c_str(),
                    median(times[i]), *lo, *hi, runs, median(times[i]) / first);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.push_back(a);
    }
    if (programs.empty()) {
        std::fprintf(stderr, "usage: %s [--runs N] PROGRAM [PROGRAM...]\n", argv[0]);
        return 2;
    }
    return jektbench::bench_main("bench_startup", run);
}
