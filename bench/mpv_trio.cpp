/*
 * Starts one paused mpv per file and measures how long a command takes until all of them have
 * reported a playback restart. The constructor launches each player, connects to its socket and
 * waits for its first picture. timed() then throws away old events, sends the command to every
 * player and waits for each in turn through wait_restart(), which cuts the received bytes into
 * lines. One index means the same player in pids_, sockets_ and pending_.
 */
#include "mpv_trio.hpp"

#include "bench_common.hpp"
#include "bench_display.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jektbench {
namespace {

constexpr double kAnswerWait = 30; // s: only a hung mpv takes this long

// Tries again every 20 ms, because mpv creates its socket some time after it starts. Each try
// takes a new descriptor and closes it on failure.
int connect_to(const std::string &path) {
    Stopwatch w;
    while (w.seconds() < kAnswerWait) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // copy() adds no terminating null; the zeroed addr supplies it, and the limit keeps the
        // last byte of sun_path free for it.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        usleep(20000);
    }
    throw std::runtime_error("mpv opened no IPC socket at " + path);
}

} // namespace

MpvTrio::MpvTrio(const std::vector<std::string> &files, int pane_width, int pane_height) {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/bench-mpv-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("no scratch folder for the mpv sockets");
    dir_ = pattern;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string socket = dir_ + "/mpv" + std::to_string(i);
        // Player i starts i pane widths from the left: with panes of 640 the offsets are 0, 640
        // and 1280.
        pids_.push_back(start_program({"mpv", "--no-config", "--really-quiet", "--no-terminal", "--vo=x11",
                                       "--hwdec=no", "--no-audio", "--pause", "--hr-seek=yes", "--keep-open=always",
                                       "--input-ipc-server=" + socket,
                                       "--geometry=" + std::to_string(pane_width) + "x" + std::to_string(pane_height) +
                                           "+" + std::to_string(int(i) * pane_width) + "+0",
                                       std::filesystem::absolute(files[i]).string()},
                                      {}));
        sockets_.push_back(connect_to(socket));
        pending_.emplace_back();
    }
    // Each shows its first picture before it takes commands that are timed.
    for (size_t i = 0; i < sockets_.size(); ++i)
        wait_restart(i, kAnswerWait);
}

MpvTrio::~MpvTrio() {
    for (int fd : sockets_) {
        const char quit[] = "{\"command\":[\"quit\"]}\n";
        (void)!write(fd, quit, sizeof quit - 1);
        close(fd);
    }
    for (pid_t pid : pids_) {
        Stopwatch w;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0 && w.seconds() < 5)
            usleep(20000);
        // Each process has 5 s of its own to quit. After SIGKILL the blocking waitpid collects it,
        // so no zombie stays behind.
        if (w.seconds() >= 5) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(dir_, ignored);
}

void MpvTrio::wait_restart(size_t i, double timeout_s) {
    Stopwatch w;
    for (;;) {
        for (size_t end; (end = pending_[i].find('\n')) != std::string::npos;) {
            const std::string line = pending_[i].substr(0, end);
            // Only whole lines are taken; a half-received one stays in pending_ until the next
            // read completes it.
            pending_[i].erase(0, end + 1);
            if (line.find("\"playback-restart\"") != std::string::npos)
                return;
        }
        const double left = timeout_s - w.seconds();
        if (left <= 0)
            throw std::runtime_error("an mpv never restarted");
        pollfd p{sockets_[i], POLLIN, 0};
        // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with 0 in a busy loop.
        if (poll(&p, 1, int(left * 1000) + 1) > 0) {
            char buf[4096];
            const ssize_t n = read(sockets_[i], buf, sizeof buf);
            if (n <= 0)
                throw std::runtime_error("an mpv closed its socket");
            pending_[i].append(buf, size_t(n));
        }
    }
}

double MpvTrio::timed(const std::string &command) {
    // Events of earlier commands are not this one's.
    for (size_t i = 0; i < sockets_.size(); ++i) {
        char buf[4096];
        pollfd p{sockets_[i], POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && read(sockets_[i], buf, sizeof buf) > 0) {
        }
        // Drops a half line too, or its rest would be joined to the first event of the new
        // command.
        pending_[i].clear();
    }
    const std::string line = command + "\n";
    Stopwatch w;
    for (int fd : sockets_)
        if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
            throw std::runtime_error("an mpv took no command");
    // The players work at the same time and their events wait in the sockets, so the result is
    // that of the slowest: 30, 50 and 40 ms give about 50.
    for (size_t i = 0; i < sockets_.size(); ++i)
        wait_restart(i, kAnswerWait);
    return w.seconds() * 1000;
}

} // namespace jektbench
