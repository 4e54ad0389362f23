// A dashcam's day on a small card: recordings of up to three channels per
// moment, written in chunks and closed, in several folders, long enough that
// reclamation deletes old groups. Deterministic, so that a run can be cut at
// any write and compared with an uncut run. Its shape varies by seed, so a
// campaign cuts many days rather than one.
#pragma once

#include "jekt.h"
#include "memory_card.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jekt::testing {

struct WorkloadShape {
    // 0: the original day. Others vary the number of moments, the files'
    // sizes and the chunk the camera writes at a time.
    uint32_t seed = 0;
    // The channels of a moment written side by side, a chunk each in turn,
    // as a camera records them; else one after another.
    bool interleaved = false;
};

struct PlannedFile {
    std::string path; // "/FOLDER/NAME"
    uint32_t size = 0;
    int group = 0; // the files of one moment and folder, written side by side when interleaved
};

// Every file the workload writes, in the order it opens them.
std::vector<PlannedFile> dashcam_workload_plan(const WorkloadShape &shape = {});
// The byte at `offset` of planned file `index`.
uint8_t workload_byte(size_t index, uint32_t offset);

// What an uncut run saw, counted in device writes.
struct FileEvents {
    int64_t created_at = -1;      // writes done when the open for writing began
    int64_t closed_at = -1;       // writes done when the close returned 0
    int64_t delete_begun_at = -1; // writes done when reclamation picked it to delete
    bool deleted = false;
};

// Formats a small card on `name` (a test device): slot 0 of 1 MiB, the card
// file system over the rest, folders DATA, PHOTO and EVENT.
int format_workload_card(const char *name);

// Runs the workload on an open card. Stops early once `plan->cut` is set.
// `events` (optional) receives per-file events keyed by path.
void run_dashcam_workload(stDEV_DESC *dev, const std::shared_ptr<FaultPlan> &plan,
                          std::map<std::string, FileEvents> *events, const WorkloadShape &shape = {});

} // namespace jekt::testing
