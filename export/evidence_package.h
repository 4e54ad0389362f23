// An evidence package: a new folder holding byte copies of the recordings a
// range touches, the range's clips, its GPX and CSV, and manifest.json with
// the SHA-256 of each (SHA256SUMS beside it for `sha256sum -c`), and on
// request a printable report. It is made
// in a hidden folder beside the destination and renamed into place at the
// end, so a failed or cancelled export leaves nothing, and an existing
// folder is never replaced.
#pragma once

#include "file_ops.h"
#include "mosaic_layout.h"
#include "original_clip.h"
#include "speed_bands.h"
#include "range_plan.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dashview::evidence {

struct PackageRequest {
    const FileOps *ops = nullptr;
    std::vector<SourceRecording> trip;
    size_t named = 0;
    int64_t fromMs = 0, toMs = 0;
    std::string source;                                         // as the user gave it, for the manifest
    std::function<std::string(const std::string &)> cardPathOf; // "/FOLDER/NAME", or empty for a PC file
    std::string folder;                                         // the package, a new folder
    bool originalClips = true;
    bool report = false;                // report.pdf; needs a QGuiApplication
    std::optional<MosaicLayout> mosaic; // one picture of every camera, when asked
    SpeedUnit mosaicUnit = SpeedUnit::Kmh;
};

struct PackageProgress {
    std::function<void(const std::string &step, double done)> report; // done: 0..1 of that step
    std::function<bool()> cancelled;
};

struct PackageOutcome {
    std::string error; // empty when the package is in place
    bool cancelled = false;
    std::vector<std::string> notes; // what was left out, and how each clip was cut
    bool ok() const { return error.empty(); }
};

// Throws std::invalid_argument for a range PlanRange refuses.
PackageOutcome MakeEvidencePackage(const PackageRequest &request, const PackageProgress &progress = {});

} // namespace dashview::evidence
