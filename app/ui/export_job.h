// An export of the window run on a thread of its own, so the window stays
// usable: it finds the trip the range lies in, makes the evidence package and
// says how far it is; a cancel stops it at its next step, leaving nothing.
#pragma once

#include "evidence_package.h"
#include "recording_source.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dashview {

struct ExportOrder {
    std::shared_ptr<const RecordingSource> source;
    std::vector<std::string> paths; // every channel file the source lists
    std::string sourceName;         // as the user opened it, for the manifest
    std::string key;                // the recording the range starts in
    int64_t fromMs = 0, toMs = 0;   // from its start
    std::string folder;             // the package, a new folder
    bool originalClips = true;
    bool report = true;
    bool mosaic = false; // one picture of every camera, in a grid
    SpeedUnit unit = SpeedUnit::Kmh;
};

struct ExportStatus {
    std::string step;    // as the package names it: "copying NAME", "cutting NAME", "car data", "report"
    double fraction = 0; // of the whole export
    int64_t leftMs = -1; // -1: not known yet
};

class ExportJob {
public:
    using Progress = std::function<void(const ExportStatus &)>;
    using Finished = std::function<void(const evidence::PackageOutcome &)>;

    // Starts at once; both callbacks are called on the job's thread.
    ExportJob(ExportOrder order, Progress progress, Finished finished);
    // Cancels and waits: the staged package is gone when it returns.
    ~ExportJob();
    ExportJob(const ExportJob &) = delete;
    ExportJob &operator=(const ExportJob &) = delete;

    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

private:
    void Run(const ExportOrder &order, const Progress &progress, const Finished &finished);

    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

} // namespace dashview
