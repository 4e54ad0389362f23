// A card image attached to a free loop device, detached however the test ends.
#pragma once

#include <string>
#include <vector>

namespace cardtools_test {

class LoopDevice {
public:
    // Empty path() when it could not be attached (not root, no losetup). A
    // read-only one stands for a write-protected card.
    explicit LoopDevice(const std::string &image, bool scanPartitions = false, bool readOnly = false);
    ~LoopDevice() { Detach(); }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    const std::string &path() const { return path_; }
    const std::string &why() const { return why_; } // reason when not attached
    // The node of partition n, once the kernel made it; empty otherwise.
    std::string WaitForPartition(int n) const;
    void Detach();

private:
    std::string losetup_, path_, why_;
};

// Runs a program by its name (PATH, /usr/sbin, /sbin); true on exit code 0.
bool Run(const std::vector<std::string> &args, std::string *output = nullptr);

} // namespace cardtools_test
