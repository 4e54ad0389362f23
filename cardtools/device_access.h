// The real probes behind CardCheck and AccessCheck: the card library's
// partition check and trial opens of the device.
#pragma once

#include <string>

namespace dashview {

// 1 when the card file system partition entry exists. The card library must
// be started (CL_Marl_Start); a stopped library answers 0.
int CheckCardPartition(const std::string &devicePath);

// 0 when the device opens for reading and writing (closed again at once),
// else the errno of the open.
int OpenForWriteError(const std::string &devicePath);

// The same for reading only: enough to view a card or an image.
int OpenForReadError(const std::string &path);

} // namespace dashview
