// Programs run from tests, and images attached to loop devices.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cardtest {

// Runs a program (no shell); its exit status (-1: did not run or was killed)
// and standard output.
std::pair<int, std::string> run(const std::vector<std::string> &argv);

// An image attached to the first free loop device (read-only: as a
// write-protected card), detached again however the test ends. path() is
// empty when nothing could be attached.
class LoopDevice {
public:
    explicit LoopDevice(const std::string &image, bool read_only = false);
    ~LoopDevice() { detach(); }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;
    const std::string &path() const { return path_; }
    void detach();

private:
    std::string path_;
};

// A folder's read-only bind mount, undone however the test ends. path() is
// empty when the system refused it.
class ReadOnlyBind {
public:
    ReadOnlyBind(const std::string &folder, const std::string &mount_point);
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind &) = delete;
    ReadOnlyBind &operator=(const ReadOnlyBind &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

} // namespace cardtest
