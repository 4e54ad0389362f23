// What the backup dialog copies for one recording slot, without the dialog:
// which channel comes next, the name a copy takes, and the slot's telemetry
// (GPX and CSV) written beside the copies.
#pragma once

#include "backup_copy.h"
#include "backup_names.h"
#include "file_catalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dashview::backup {

// The first channel from `from` on (0..2) whose path is not empty, or -1.
int NextChannel(const CGroupFile &slot, int from);

// The name a source has: on the card everything after its folder (which can
// hold a "/" on a damaged card), elsewhere the part after the last "/".
std::string SourceName(const std::string &path, const std::optional<std::string> &cardPath);

// The slot's telemetry files for the copy at `recording`: its name with the
// extension replaced by .gpx and .csv.
struct TelemetryFiles {
    std::string gpx;
    std::string csv;
};
TelemetryFiles TelemetryFilesFor(const std::string &recording);

// Whether `folder` takes the copies of files of `sizes` bytes before any is
// made: 0, the errno of a folder that cannot be written (EROFS, EACCES), or
// ENOSPC with what is free and what the copies, their checksum files and the
// slot's telemetry files need.
struct Room {
    int error = 0;
    int64_t freeBytes = -1; // -1: unknown
    uint64_t neededBytes = 0;
};
Room CheckRoom(const std::string &folder, const std::vector<uint64_t> &sizes);

// Reads the telemetry of the (copied) recording and writes both files as new
// files (never over existing ones). A recording without telemetry writes
// nothing and succeeds. 0, or an errno value.
int WriteSlotTelemetry(const std::string &recording, const TelemetryFiles &files);

} // namespace dashview::backup
