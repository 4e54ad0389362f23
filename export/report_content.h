// What the printable report of an evidence package shows, gathered apart
// from its drawing: the case, each channel's picture at the marked moment,
// the route, the speed and G over the range, and the files with their hashes.
#pragma once

#include "file_ops.h"
#include "package_manifest.h"
#include "range_plan.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace dashview::evidence {

struct ReportStill {
    int channel = 0; // 1..3
    QImage picture;  // null when it could not be had; `note` says why
    std::string note;
};

// Times are counted from the range's start.
struct ReportFix {
    int64_t atMs = 0;
    double latitude = 0, longitude = 0;
    double kmh = -1; // negative when the receiver gave none
};

struct ReportG {
    int64_t atMs = 0;
    float x = 0, y = 0, z = 0;
};

struct ReportContent {
    std::string source;
    std::vector<std::string> recordings; // the keys the range covers, in order
    int64_t cameraFromMs = 0;            // the camera's clock at the range's ends, read as if UTC
    int64_t cameraToMs = 0;
    int64_t lengthMs = 0;
    std::string created; // UTC, ISO 8601
    std::vector<ReportStill> stills;
    std::vector<ReportFix> route; // valid fixes only
    std::vector<ReportG> g;
    std::vector<HashedFile> files;
    std::vector<std::string> notes;
};

// The recordings, times, stills and car data of the planned range; the
// caller adds the source, the creation time, the files and the notes.
ReportContent GatherReport(const FileOps &ops, const std::vector<SourceRecording> &trip, size_t named,
                           const RangePlan &plan, int64_t fromMs, int64_t toMs);

// "2024-05-17 08:30:16" for a time read as if UTC.
std::string CameraTime(int64_t ms);

} // namespace dashview::evidence
