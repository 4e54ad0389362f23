/*
 * Makes one evidence package on a worker thread. The constructor starts Run at once; Run finds the
 * trip, fills a request from the order and passes it on with two hooks, one turning step reports
 * into a fraction and time left, the other reading the cancel flag. The outcome then goes to the
 * finished callback.
 */
#include "export_job.h"

#include "export_progress.h"
#include "trip_recordings.h"

#include <chrono>
#include <exception>
#include <set>

namespace dashview {
namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The steps the package will report: a copy per source file, a clip per
// channel, the mosaic, the car data and the report.
int StepsOf(const evidence::PackageRequest &r) {
    const evidence::RangePlan plan = evidence::PlanRange(r.trip, r.named, r.fromMs, r.toMs);
    std::set<std::string> files;
    std::set<size_t> channels;
    for (const evidence::RangePiece &p : plan.pieces)
        for (size_t ch = 0; ch < 3; ++ch)
            if (!r.trip[p.recording].paths[ch].empty()) {
                files.insert(r.trip[p.recording].paths[ch]);
                channels.insert(ch);
            }
    // The sets count a file or channel once, however many pieces use it. Two recordings of two
    // channels, with clips and report but no mosaic, give 4 + 2 + 0 + 1 + 1 = 8.
    return int(files.size() + (r.originalClips ? channels.size() : 0) + (r.mosaic ? 1 : 0) + 1 + (r.report ? 1 : 0));
}

} // namespace

// The thread may call back before this constructor returns. cancelled_ is declared before thread_,
// so it is set up before Run can read it.
ExportJob::ExportJob(ExportOrder order, Progress progress, Finished finished)
    : thread_([this, order = std::move(order), progress = std::move(progress), finished = std::move(finished)] {
          Run(order, progress, finished);
      }) {}

ExportJob::~ExportJob() {
    cancelled_ = true;
    // Destroying a joinable std::thread ends the program. A callback must not destroy the job, as
    // a thread cannot join itself.
    if (thread_.joinable())
        thread_.join();
}

void ExportJob::Run(const ExportOrder &order, const Progress &progress, const Finished &finished) {
    evidence::PackageOutcome outcome;
    // Nothing may leave a thread: every failure ends as the outcome's words.
    try {
        const evidence::TripOfName trip = evidence::FindTripOf(order.paths, *order.source, order.key);
        evidence::PackageRequest request;
        request.ops = order.source.get();
        request.trip = trip.recordings;
        request.named = trip.named;
        request.fromMs = order.fromMs;
        request.toMs = order.toMs;
        request.source = order.sourceName;
        request.cardPathOf = [&](const std::string &path) { return order.source->CardPathOf(path).value_or(""); };
        request.folder = order.folder;
        request.originalClips = order.originalClips;
        request.report = order.report;
        if (order.mosaic)
            request.mosaic = evidence::MosaicLayout::Grid;
        request.mosaicUnit = order.unit;
        // Counted only here, since the total depends on the choices filled in above.
        ExportProgress pace(StepsOf(request), NowMs());
        evidence::PackageProgress hooks;
        hooks.report = [&](const std::string &step, double done) {
            pace.Update(step, done, NowMs());
            if (progress)
                progress({step, pace.Fraction(), pace.LeftMs()});
        };
        hooks.cancelled = [this] { return cancelled_.load(); };
        outcome = evidence::MakeEvidencePackage(request, hooks);
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    // Called outside the try, so this callback must not throw.
    if (finished)
        finished(outcome);
}

} // namespace dashview
