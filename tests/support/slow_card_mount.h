// A card image behind dashview-slowcard: served slowly, and pulled from its
// "reader" on demand. Unmounted however the test ends.
#pragma once

#include <string>

namespace test_support {

class SlowCardMount {
public:
    // ok() is false (and why() says why) when FUSE cannot be used here.
    SlowCardMount(const std::string &image, double latencyMs, double rateMBps);
    ~SlowCardMount();
    SlowCardMount(const SlowCardMount &) = delete;
    SlowCardMount &operator=(const SlowCardMount &) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string &why() const { return why_; }
    // The image as the slow card shows it.
    const std::string &path() const { return path_; }
    // Every request fails with EIO from now on, as after pulling the card.
    void Pull();
    void PutBack();

private:
    std::string dir_, path_, why_;
    int pid_ = -1;
};

} // namespace test_support
