// The whole disks the system knows, read through libudev and the mount table.
#pragma once

#include "disk_probe.h"

#include <optional>
#include <string>
#include <vector>

namespace dashview {

// Every whole disk with a medium, in udev's enumeration order. RAM disks,
// zram and unused loop devices are left out. Loop devices over a file are
// not removable (marked `loop`), except with DASHVIEW_OFFER_LOOP=1 in the
// environment (tests use it to stand a card image in for a card reader).
std::vector<BlockDisk> EnumerateDisks();

// The record of one block device node. For a partition node, the record
// describes that partition: its own mount point is the root.
// nullopt when the path is no block device the system knows.
std::optional<BlockDisk> DescribeBlockDevice(const std::string &devnode);

} // namespace dashview
