// Extracting the telemetry of a 60 s recording through the engine's file
// operations, against reading the very same byte ranges with pread.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_common.hpp"
#include "recording_source.h"
#include "telemetry.h"

namespace jektbench {
namespace {

// A relative name: the recording lies in the working directory and nothing here removes it, so a
// later run from the same place finds it again.
constexpr const char *kRecording = "bench-telemetry-60s.mp4";

void make_recording() {
    std::printf("making %s (60 s, one channel; once)\n", kRecording);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(DASHVIEW_RECGEN, DASHVIEW_RECGEN, "file", kRecording, "--channel", "1", "--seconds", "60", "--size",
                "320x180", static_cast<char *>(nullptr));
        // Reached when execl fails. _exit skips the exit handlers and the stdio buffers copied by
        // fork, so the line printed above cannot come out twice; 127 makes the parent throw.
        _exit(127);
    }
    int status = 0;
    // pid is tested first, since waitpid(-1) would wait for whatever child there is.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("dashview-recgen failed");
}

// The reads one extraction makes, recorded through a wrapper of the bridge.
struct Range {
    int64_t offset;
    unsigned size;
};
// Filled in read order by the one logged extraction in run(), then replayed by raw_once() in each
// round.
std::vector<Range> g_ranges;

// The PC source, with every read's range written down.
class LoggingOps final : public dashview::FileOps {
public:
    int open(const char *path, int flags, int mode) const override { return inner_.open(path, flags, mode); }
    int read(int h, void *b, unsigned n) const override {
        const int got = inner_.read(h, b, n);
        // Notes the offset before the read and the size asked for, not the size got. A failed read
        // returns a negative count and leaves the position where it was.
        g_ranges.push_back({position_, n});
        position_ += std::max(got, 0);
        return got;
    }
    int write(int h, const void *b, unsigned n) const override { return inner_.write(h, b, n); }
    // Keeps the absolute offset the source returns, so whence needs no arithmetic here.
    int64_t seek(int h, int64_t off, int whence) const override { return position_ = inner_.seek(h, off, whence); }
    int fstat(int h, struct stat *status) const override { return inner_.fstat(h, status); }
    int close(int h) const override { return inner_.close(h); }

private:
    dashview::RecordingSource inner_;
    mutable int64_t position_ = 0;
};

double extract_once(const dashview::FileOps &ops, size_t &acc, size_t &gps) {
    dashview::CTextData data;
    Stopwatch watch;
    if (dashview::ExtractTelemetry(ops, kRecording, data) < 0)
        throw std::runtime_error("ExtractTelemetry failed");
    double seconds = watch.seconds();
    acc = data.accSamples.size();
    gps = data.gpsFixes.size();
    return seconds;
}

double raw_once() {
    // Allocated before the clock starts; a range above 1 MiB still grows it inside the timed part.
    std::vector<unsigned char> buffer(1 << 20);
    Stopwatch watch;
    int fd = ::open(kRecording, O_RDONLY | O_CLOEXEC);
    for (const Range &r : g_ranges) {
        if (r.size > buffer.size())
            buffer.resize(r.size);
        // A short read passes: the logged sizes are those asked for and may reach beyond the end
        // of the file.
        if (::pread(fd, buffer.data(), r.size, off_t(r.offset)) < 0)
            throw std::runtime_error("pread failed");
    }
    ::close(fd);
    return watch.seconds();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Meant for an odd count: the 21 rounds of run() give element 10.
    return v[v.size() / 2];
}

int run() {
    warn_if_instrumented();
    if (::access(kRecording, F_OK) != 0)
        make_recording();
    size_t acc = 0, gps = 0;
    const LoggingOps logged;
    const dashview::RecordingSource source;
    extract_once(logged, acc, gps); // learns the byte ranges, warms the cache
    std::vector<double> lib, raw;
    for (int round = 0; round < 21; ++round) {
        // Uses the plain source, so the cost of logging stays out of the times, and takes turns
        // with raw_once() so that a change in load touches both.
        lib.push_back(extract_once(source, acc, gps));
        raw.push_back(raw_once());
    }
    double t = median(lib), r = median(raw);
    char figures[200];
    std::snprintf(figures, sizeof(figures),
                  "%zu ACC samples and %zu GPS fixes from %zu reads: ExtractTelemetry %.2f ms, "
                  "pread of the same ranges %.2f ms (ratio %.2f)",
                  acc, gps, g_ranges.size(), t * 1e3, r * 1e3, r / t);
    char result[40];
    std::snprintf(result, sizeof(result), "median %.2f ms", t * 1e3);
    report("telemetry", figures, result, "< 20 ms", t < 0.020);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_telemetry", jektbench::run);
}
