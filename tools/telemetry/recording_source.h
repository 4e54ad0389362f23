// Where a recording is read from: the one place that chooses the file
// operations for a path.
#pragma once

#include "file_ops.h"

#include <memory>
#include <string>
#include <vector>

namespace telemetry_tool {

class RecordingSource {
public:
    virtual ~RecordingSource() = default;
    virtual const dashview::FileOps &ops() const = 0;
};

// A PC path is read with POSIX calls. A card path (a card image or device
// followed by /Brix/FOLDER/NAME) is read through the card bridge, with the
// card open for as long as the source lives. Throws std::runtime_error when
// the card cannot be opened.
std::unique_ptr<RecordingSource> OpenRecordingSource(const std::string &path);

// A whole source, as the window opens it: a card or card image (DRIVING,
// EVENT and PARKED), or a PC folder searched with its subfolders. `paths`
// gets its recording files, sorted as the catalogue sorts them (newest
// first), each path as ops() takes it. Throws std::runtime_error when the
// source cannot be opened.
std::unique_ptr<RecordingSource> OpenWholeSource(std::string source, std::vector<std::string> &paths);

} // namespace telemetry_tool
