/*
 * Attaches an image file to a free loop device by running losetup, and detaches it again. The
 * constructor fills either path_ or why_, so callers read an empty path() as a reason to skip.
 * WaitForPartition and Detach test path_ the same way and do nothing harmful when no device is
 * attached.
 */
#include "loop_device.h"

#include "programs.hpp"

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cardtools_test {

bool Run(const std::vector<std::string> &args, std::string *output) {
    // A name with a slash is run as given, a bare one is looked up first. An empty args makes
    // at(0) throw.
    std::optional<std::string> program =
        args.at(0).find('/') != std::string::npos ? args[0] : jektcli::find_program(args[0]);
    if (!program)
        return false;
    std::vector<std::string> argv = args;
    argv[0] = *program;
    const jektcli::ProgramResult r = jektcli::run_program(argv);
    if (output)
        *output = r.output;
    return r.exit_code == 0;
}

LoopDevice::LoopDevice(const std::string &image, bool scanPartitions, bool readOnly) {
    if (::geteuid() != 0) {
        why_ = "attaching a loop device needs root";
        return;
    }
    std::optional<std::string> losetup = jektcli::find_program("losetup");
    if (!losetup) {
        why_ = "losetup is not installed";
        return;
    }
    losetup_ = *losetup;
    std::vector<std::string> argv = {losetup_, "-f", "--show"};
    if (scanPartitions)
        argv.push_back("-P");
    if (readOnly)
        argv.push_back("-r");
    argv.push_back(image);
    const jektcli::ProgramResult r = jektcli::run_program(argv);
    // The output ends in a newline: "/dev/loop3\n" is cut to "/dev/loop3".
    const std::string device = r.output.substr(0, r.output.find('\n'));
    if (r.exit_code == 0 && device.starts_with("/dev/"))
        path_ = device;
    else
        why_ = "losetup failed: " + r.output;
}

std::string LoopDevice::WaitForPartition(int n) const {
    // Device /dev/loop3 and n = 1 give /dev/loop3p1.
    const std::string node = path_ + "p" + std::to_string(n);
    // The partition scan is done when losetup returns; only the device node
    // may come later, on the kernel's own time.
    const std::string name = std::filesystem::path(node).filename();
    if (path_.empty() || !std::filesystem::exists("/sys/class/block/" + name))
        return {};
    // 200 tries 50 ms apart: about ten seconds before giving up.
    for (int i = 0; i < 200 && !path_.empty(); ++i) {
        if (std::filesystem::exists(node))
            return node;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

void LoopDevice::Detach() {
    if (!path_.empty())
        jektcli::run_program({losetup_, "-d", path_});
    // Once cleared, a second call, such as the destructor's, runs nothing.
    path_.clear();
}

} // namespace cardtools_test
