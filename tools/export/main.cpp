// dashview-export SOURCE NAME --from S --to S --out DIR [--original] [--report] [--mosaic [LAYOUT]]
// dashview-export --verify DIR
// A range of a trip as an evidence package, and the recheck of one.
#include "evidence_package.h"
#include "export_options.h"
#include "package_verify.h"
#include "source_open.h"
#include "trip_recordings.h"

#include <QGuiApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace dashview::evidence;

// Set by the signal handler and polled by the export through the callback in Export. It is atomic
// because the handler can run at any point in the program.
std::atomic<bool> g_interrupted{false};

// Only sets the flag: printing or cleaning up is not allowed in a signal handler, so stopping is
// left to the code that polls.
void OnInterrupt(int) {
    g_interrupted = true;
}

int Fail(const std::string &why) {
    std::fprintf(stderr, "dashview-export: %s\n", why.c_str());
    return 1;
}

// An error in the report means the check itself failed, while findings are differences it found.
// Both exit with 1, but findings go to stdout, one per line, and the summary to stderr.
int Verify(const std::string &folder) {
    const VerifyReport report = VerifyPackage(folder);
    if (!report.error.empty())
        return Fail(report.error);
    for (const VerifyFinding &f : report.findings)
        std::printf("%s: %s\n", f.file.c_str(), f.problem.c_str());
    if (!report.ok()) {
        std::fprintf(stderr, "dashview-export: %s does not verify: %zu file(s) differ from its manifest\n",
                     folder.c_str(), report.findings.size());
        return 1;
    }
    std::printf("%d files match their SHA-256 in %s/manifest.json\n", report.checked, folder.c_str());
    return 0;
}

// One line per step, and one per tenth of a long step.
class Progress {
public:
    // Truncates to tenths, so 0.37 prints as 30% and further calls stay silent until 0.4 or a new
    // step. Starting tenth_ at -1 lets a first call at 0 print.
    void operator()(const std::string &step, double done) {
        const int tenth = int(done * 10);
        if (step == step_ && tenth == tenth_)
            return;
        step_ = step;
        tenth_ = tenth;
        std::fprintf(stderr, "%s: %d%%\n", step.c_str(), tenth * 10);
    }

private:
    std::string step_;
    int tenth_ = -1;
};

int Export(const export_tool::ExportOptions &o) {
    std::vector<std::string> paths;
    // Fills paths as well, which FindTripOf needs next. source must outlive the request, which
    // holds a bare pointer to it and a lambda that refers to it.
    const auto source = telemetry_tool::OpenWholeSource(o.source, paths);
    const TripOfName trip = FindTripOf(paths, *source, o.name);
    PackageRequest request;
    request.ops = source.get();
    request.trip = trip.recordings;
    request.named = trip.named;
    request.fromMs = o.fromMs;
    request.toMs = o.toMs;
    request.source = o.source;
    request.cardPathOf = [&](const std::string &path) { return source->CardPathOf(path).value_or(""); };
    request.folder = o.out;
    request.originalClips = o.original;
    request.report = o.report;
    // o.layout always holds a value, grid by default, so the request's mosaic is set only when one
    // was asked for.
    if (o.mosaic)
        request.mosaic = o.layout;
    request.mosaicUnit = o.units;
    Progress progress;
    // std::ref keeps this one Progress in use; a copy would remember its last line separately.
    const PackageOutcome outcome =
        MakeEvidencePackage(request, {std::ref(progress), [] { return g_interrupted.load(); }});
    // Printed before the outcome is tested, so a failed export shows its notes too.
    for (const std::string &note : outcome.notes)
        std::fprintf(stderr, "note: %s\n", note.c_str());
    if (!outcome.ok())
        return Fail(outcome.cancelled ? "interrupted; nothing was left in place of " + o.out : outcome.error);
    // The folder is all that goes to stdout here; progress and notes use stderr, so a script can
    // capture the path.
    std::printf("%s\n", o.out.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    export_tool::ExportOptions options;
    try {
        // Runs before any QGuiApplication exists. On Unix creating one adopts the user's locale,
        // which could change the decimal point strtod expects in "1.5".
        options = export_tool::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const export_tool::UsageError &e) {
        std::fprintf(stderr, "dashview-export: %s\n%s", e.what(), export_tool::kUsage);
        return 2;
    }
    if (options.help)
        return std::fputs(export_tool::kUsage, stdout), 0;
    av_log_set_level(AV_LOG_ERROR);
    // The report's and the mosaic's text are drawn with Qt's fonts, which need
    // an application but never a display: a script over ssh has none.
    std::unique_ptr<QGuiApplication> gui;
    if (options.report || options.mosaic) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // gui is declared outside this block so that the application lives until main returns.
        gui = std::make_unique<QGuiApplication>(argc, argv);
    }
    // From here on an interrupt sets the flag and no longer ends the process at once.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    try {
        return options.verify.empty() ? Export(options) : Verify(options.verify);
    } catch (const std::exception &e) {
        return Fail(e.what());
    }
}
