#include "private_xvfb.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xvfb {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds against hangs only; a loaded machine may be slow to start Xvfb.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(20);

bool can_open(const std::string &name) {
    Display *d = XOpenDisplay(name.c_str());
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

// Records why something failed and returns false, for early returns.
bool fail(std::string *why, const std::string &text) {
    if (why)
        *why = text;
    return false;
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Reads "N\n" that Xvfb writes once it accepts clients; empty on EOF
// (Xvfb died) or timeout.
std::string read_display_number(int fd) {
    std::string text;
    auto deadline = Clock::now() + kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, remaining_ms(deadline)) <= 0)
            return {};
        char buf[32];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        text.append(buf, size_t(n));
    }
    text.resize(text.find('\n'));
    return text.find_first_not_of("0123456789") == std::string::npos && !text.empty() ? text : std::string();
}

// Whether the child has exited; reaps it if so.
bool reaped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Starts Xvfb writing its display number to `display_fd` and its output
// to `log_fd` (if >= 0); returns its pid, or -1 with errno set.
pid_t spawn_xvfb(const std::string &program, const ServerOptions &o, int display_fd, int log_fd) {
    // -noreset: by default the server resets whenever its last client leaves,
    // and refuses connections meanwhile, so a program's next window could fail.
    std::string screen = std::to_string(o.width) + "x" + std::to_string(o.height) + "x24";
    std::vector<std::string> args = {
        program, "-displayfd", std::to_string(display_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls between fork and exec. The death signal
    // stops the server when its program is killed (e.g. on timeout); it follows
    // the forking thread, which for the environment is the main thread.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    fcntl(display_fd, F_SETFD, 0);
    if (log_fd >= 0) {
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

} // namespace

void init_xlib_threads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

std::string find_xvfb() {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

XvfbServer::~XvfbServer() {
    stop();
}

bool XvfbServer::start(std::string *why) {
    if (running())
        return true;
    init_xlib_threads();
    const char *current = std::getenv("DISPLAY");
    had_display_ = current != nullptr;
    previous_display_ = current ? current : "";
    if (options_.use_existing && !previous_display_.empty()) {
        if (!can_open(previous_display_))
            return fail(why, "cannot open the display " + previous_display_);
        display_ = previous_display_;
        return true;
    }
    std::string program = find_xvfb();
    if (program.empty())
        return fail(why, "Xvfb is not installed (package xvfb)");
    if (!launch(program, why) || !wait_until_open(why)) {
        stop();
        return false;
    }
    return true;
}

bool XvfbServer::launch(const std::string &program, std::string *why) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return fail(why, "pipe: " + std::string(strerror(errno)));
    // Unlinked at once, so that a killed program leaves no file behind.
    std::string log_template = (std::filesystem::temp_directory_path() / "dashview-xvfb-XXXXXX").string();
    log_fd_ = mkostemp(log_template.data(), O_CLOEXEC);
    if (log_fd_ >= 0)
        unlink(log_template.c_str());
    pid_t pid = spawn_xvfb(program, options_, pipe_fds[1], log_fd_);
    int spawn_errno = errno;
    close(pipe_fds[1]); // so that the read sees EOF if Xvfb dies
    if (pid < 0) {
        close(pipe_fds[0]);
        return fail(why, "fork: " + std::string(strerror(spawn_errno)));
    }
    pid_ = pid;
    std::string number = read_display_number(pipe_fds[0]);
    close(pipe_fds[0]);
    if (number.empty())
        return fail(why, program + " gave no display number. Its output:\n" + log_text());
    display_ = ":" + number;
    return true;
}

bool XvfbServer::wait_until_open(std::string *why) {
    auto deadline = Clock::now() + kStartTimeout;
    while (!can_open(display_)) {
        if (reaped(pid_)) {
            pid_ = -1;
            return fail(why, "Xvfb exited. Its output:\n" + log_text());
        }
        if (Clock::now() > deadline)
            return fail(why, "cannot connect to Xvfb on " + display_);
        std::this_thread::sleep_for(kPollStep);
    }
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        auto deadline = Clock::now() + kStopTimeout;
        while (!reaped(pid_)) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(kPollStep);
        }
        pid_ = -1;
    }
    if (running()) {
        if (had_display_)
            setenv("DISPLAY", previous_display_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    display_.clear();
    if (log_fd_ >= 0)
        close(log_fd_);
    log_fd_ = -1;
}

std::string XvfbServer::log_text() const {
    std::string text;
    char buf[4096];
    for (off_t at = 0; log_fd_ >= 0;) {
        ssize_t n = pread(log_fd_, buf, sizeof buf, at);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
        at += n;
    }
    return text;
}

} // namespace xvfb
