// Where a recording named on a command line is read from: the one place the
// tools turn a path into a recording source.
#pragma once

#include "recording_source.h"

#include <memory>
#include <string>
#include <vector>

namespace telemetry_tool {

// A PC path is read from the PC. A card path (a card image or device followed
// by /Brix/FOLDER/NAME) is read from that card, opened read-only for as long
// as the source lives. Throws std::runtime_error when the card cannot be
// opened.
std::shared_ptr<dashview::RecordingSource> OpenRecordingSource(const std::string &path);

// A whole source, as the window opens it: a card or card image (DRIVING,
// EVENT and PARKED), or a PC folder searched with its subfolders. `paths`
// gets its recording files, sorted as the catalogue sorts them (newest
// first), each path as the source takes it. Throws std::runtime_error when
// the source cannot be opened.
std::shared_ptr<dashview::RecordingSource> OpenWholeSource(std::string source, std::vector<std::string> &paths);

} // namespace telemetry_tool
