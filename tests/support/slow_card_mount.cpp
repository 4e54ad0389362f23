/*
 * Runs a FUSE server as a separate program that serves a card image slowly, and takes the mount
 * down when the object dies. One temporary folder holds the mount point, the server's pid file and
 * the marker file that makes it act as a pulled card. A positive pid_ means the server is up, and
 * both Pull() and the unmounting depend on it. If FUSE is missing or the server does not start,
 * why_ holds the reason.
 */
#include "slow_card_mount.h"

#include "programs.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// The server left the terminal, so nobody of ours reaps it: a zombie has ended.
bool Serving(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    // The third field is the process state. Once the process is gone the file cannot be read,
    // which counts as ended too.
    return stat >> ignored >> ignored >> state && state != "Z";
}

} // namespace

SlowCardMount::SlowCardMount(const std::string &image, double latencyMs, double rateMBps) {
    if (!fs::exists("/dev/fuse") || !jektcli::find_program("fusermount3")) {
        why_ = "FUSE is not available (/dev/fuse or fusermount3 missing)";
        return;
    }
    char pattern[] = "/tmp/slowcard-XXXXXX";
    if (!mkdtemp(pattern)) {
        why_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    fs::create_directory(dir_ + "/mnt");
    const std::string pidFile = dir_ + "/pid";
    const jektcli::ProgramResult r = jektcli::run_program(
        {DASHVIEW_SLOWCARD_PATH, image, dir_ + "/mnt", "--latency-ms", std::to_string(latencyMs), "--rate-mbps",
         std::to_string(rateMBps), "--pid-file", pidFile, "--pulled-if", dir_ + "/pulled"});
    if (r.exit_code != 0) {
        why_ = "dashview-slowcard failed: " + r.output;
        return;
    }
    // The server writes its pid as it starts serving, just after the mount.
    for (int i = 0; i < 200 && pid_ <= 0; ++i) {
        // Up to 200 tries 25 ms apart, about 5 s. A missing or still empty file leaves pid_ at or
        // below 0, so the loop tries again.
        std::ifstream(pidFile) >> pid_;
        if (pid_ <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (pid_ <= 0)
        why_ = "dashview-slowcard did not start serving";
    path_ = dir_ + "/mnt/" + fs::path(image).filename().string();
}

SlowCardMount::~SlowCardMount() {
    if (dir_.empty())
        return;
    if (pid_ > 0) {
        PutBack();
        // Lazily: a program of the test may still hold the image open.
        jektcli::run_program({*jektcli::find_program("fusermount3"), "-u", "-z", dir_ + "/mnt"});
        // The server gets up to about 5 s to end before the folder with its files is removed.
        for (int i = 0; i < 200 && Serving(pid_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void SlowCardMount::Pull() {
    if (pid_ > 0)
        std::ofstream(dir_ + "/pulled").put('1');
}

void SlowCardMount::PutBack() {
    std::error_code ignored;
    fs::remove(dir_ + "/pulled", ignored);
}

} // namespace test_support
