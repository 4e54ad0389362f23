// The card as a read-only FUSE file system.
#pragma once

#include <string>

namespace jektcli {

struct MountOptions {
    std::string device;
    std::string mount_point;
    bool foreground = false;
};

// Opens the card read-only, mounts it and serves it until it is unmounted.
// Without `foreground` it returns once the mount is in place, leaving a
// process of its own behind to serve it. The exit status.
int serve_card(const MountOptions &options);

} // namespace jektcli
