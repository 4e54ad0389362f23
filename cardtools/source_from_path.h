// The source named on the command line: dashview [CARD-DEVICE | CARD-IMAGE | FOLDER].
#pragma once

#include "device_access.h"
#include "disk_probe.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace dashview {

struct SourceChoice {
    DriveEntry entry;
    int isDrive = 0; // 1: a card or drive, 0: a folder of the PC
};

// What SourceFromPath asks of the system; tests put their own in.
struct SourceProbes {
    CardCheck isCard = CheckCardPartition;
    AccessCheck readError = OpenForReadError; // errno of open(O_RDONLY), 0 when readable
    // Root of a block device: mount point of its first mounted partition, else the device.
    std::function<std::string(const std::string &devnode)> deviceRoot;
};

// A folder gives a folder entry (its absolute path, no trailing slash); a
// card device or card image gives a card entry whose text is root + "/Brix";
// a block device without the card file system gives a removable drive entry.
// Otherwise nullopt, with the message for the user in *error: a missing
// path, no right to read it, or an image without the card file system.
// Block devices are named by their real node (/dev/sdb, not a by-id link),
// so the removal of the disk can be matched against the entry.
std::optional<SourceChoice> SourceFromPath(const std::string &path, QString *error);
std::optional<SourceChoice> SourceFromPath(const std::string &path, QString *error, const SourceProbes &probes);

} // namespace dashview
