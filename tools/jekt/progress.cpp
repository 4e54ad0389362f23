/*
 * Draws a percentage line on stderr and turns SIGINT and SIGTERM into a flag that copy loops poll
 * through interrupted().
 */
#include "progress.hpp"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace jektcli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) {
    g_interrupted = 1;
}

double mib(uint64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    if (shown_ && last_percent_ >= 0)
        std::fputc('\n', stderr);
}

void Progress::update(uint64_t done) {
    if (!shown_)
        return;
    // With 50 of 200 bytes done this is 25; a total of 0 counts as 100. Starting last_percent_ at
    // -1 lets even 0% be drawn.
    int percent = total_ ? int(done * 100 / total_) : 100;
    if (percent == last_percent_)
        return;
    last_percent_ = percent;
    std::fprintf(stderr, "\r%s %3d%% (%.1f of %.1f MiB)", label_.c_str(), percent, mib(done), mib(total_));
    std::fflush(stderr);
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume where they can, so a copy learns of the signal from the
    // flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return g_interrupted != 0;
}

} // namespace jektcli
