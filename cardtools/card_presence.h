// A card that comes back after it was taken out, and a card that stops
// answering: what the window decides by, without udev or a window.
#pragma once

#include "disk_probe.h"

#include <optional>
#include <string>

namespace dashview {

// Whether the disk `devnode` that just arrived (`disk`: its record, nothing
// for an image file) is the card the window listed before it was taken out:
// the same device, holding the card file system again. The entry to list it
// by (the record's, whose root follows where the desktop mounted it now), or
// nothing for another disk, an empty reader or a card without that system.
std::optional<DriveEntry> ReturnedCard(const DriveEntry &pulled, const std::string &devnode,
                                       const std::optional<BlockDisk> &disk, const CardCheck &isCard,
                                       const AccessCheck &access);

// 0 when the first sector of the device or image reads, else the errno of
// the open or the read: why a card stopped answering.
int FirstSectorError(const std::string &path);

} // namespace dashview
