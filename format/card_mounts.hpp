// The file systems mounted from a card, and what a format asks of them:
// a card holding the system's files is never formatted, and the desktop's
// mounts of a card are let go before it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jektcli {

struct CardMount {
    std::string source; // /dev/sdb1
    std::string mount_point;
    bool system = false; // a mount point the running system lives on
};

// Mounts of the block device `device` or of its partitions, in mount order;
// none for an image file.
std::vector<CardMount> card_mounts(const std::string &device);

// What the confirmation names: the model (empty when the system does not
// know it) and the size.
struct CardIdentity {
    bool block_device = false;
    std::string model;
    uint64_t size_bytes = 0;
};

// Accepts an image file or a removable card (USB, MMC, loop) that holds no
// mounted system file system; throws Failure saying why not otherwise.
CardIdentity check_format_target(const std::string &device);

// Unmounts the card's mounted partitions, latest first. Throws Failure
// naming the first one that is busy or cannot be unmounted; the ones
// unmounted before it stay unmounted.
void release_card_mounts(const std::string &device);

} // namespace jektcli
