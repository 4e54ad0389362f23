// Which recordings a range of seconds covers: the range starts in one
// recording and may run on into the next recordings of its trip. Each piece
// says which part of which recording goes into the clip; what cannot be
// taken (a recording whose index cannot be read, a gap between recordings,
// the end of the trip) is said in a note instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dashview::evidence {

struct SourceRecording {
    std::string key;                  // "20240517_083016_NF"
    std::array<std::string, 3> paths; // by channel, as the source takes them; empty where missing
    int64_t startMs = 0;              // the camera's clock from the name, read as if UTC
    int64_t lengthMs = -1;            // from the index; negative when it cannot be read
};

struct RangePiece {
    size_t recording = 0; // index into the trip
    int64_t inMs = 0;     // in the recording's own time
    int64_t outMs = 0;
    int64_t rangeMs = 0; // where it starts, counted from the range's start
};

struct RangePlan {
    std::vector<RangePiece> pieces;
    std::vector<std::string> notes;
};

// The range [fromMs, toMs) counted from the start of the recording `named`
// (an index into `trip`, which is in trip order). A later recording that
// starts before the covered time ends gives only what comes after it; one
// wholly covered (an event recording inside the drive) gives nothing.
// Throws std::invalid_argument for a range that is empty, starts before
// the recording or after its end.
RangePlan PlanRange(const std::vector<SourceRecording> &trip, size_t named, int64_t fromMs, int64_t toMs);

// "12.5 s" for notes and progress.
std::string Seconds(int64_t ms);

} // namespace dashview::evidence
