// The mounted file systems, read from /proc/self/mountinfo, and which of them
// belong to the running system.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace dashview {

struct MountRecord {
    unsigned major = 0, minor = 0; // device of the file system (major 0: no block device, or btrfs)
    std::string root;              // the mounted subtree; "/" unless it is a bind mount
    std::string mountPoint;
    std::string source; // "/dev/sdb1", "tmpfs", ...
    std::string fsType; // "ext4", "vfat", "fuse.jekt", ...
};

// Parses mountinfo lines; octal escapes (\040 for a space) are decoded.
// Malformed lines are skipped.
std::vector<MountRecord> ParseMountInfo(std::istream &in);
std::vector<MountRecord> ReadMountTable(); // this process's view; empty when unreadable

// Mount points whose disk is the system's: it is never offered as a drive.
bool IsSystemMountPoint(const std::string &mountPoint);

// Paths of the active swap areas (/proc/swaps); a disk holding one is the system's too.
std::vector<std::string> ReadSwapAreas();

} // namespace dashview
