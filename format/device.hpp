// Which paths the tool accepts as a card: image files, and block devices
// that are removable cards (or loop devices over an image).
#pragma once

#include <string>

namespace jektcli {

// Fails unless `path` is a block device or a regular file that this
// process may open for reading and writing (for reading only: !write).
void check_device_path(const std::string &path, bool write = true);

// Fails for a block device that is not a removable card, before anything
// opens it: a repairing open writes to the card (it closes an interrupted
// recording when it mounts), so a fixed disk is never opened.
void check_card_device(const std::string &path);

} // namespace jektcli
