// A trip of consecutive camera-like recordings (three channels, 30 fps)
// played through the engine as one: at each boundary, how long the last
// picture of a recording stayed on screen before the first of the next
// replaced it, in every channel; the pictures dropped around it; and how far
// apart the channels put the new recording's first picture on screen. mpv
// plays the front channel's recordings as a playlist in the same run, its
// gap at each boundary measured from its own time-stamped log. Also: how
// long opening the trip takes, whose files' headers are all read first.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_common.hpp"
#include "bench_display.hpp"
#include "cffmpeg.h"
#include "play_window.h"
#include "private_xvfb.h"

namespace jektbench {
namespace {

constexpr int kRecordings = 4;
constexpr int kSeconds = 6;
constexpr double kInterval = 1.0 / 30;
constexpr int kPaneWidth = 480, kPaneHeight = 270;
const char *const kDir = "bench-trip";
const char *const kSizes[3] = {"1920x1080", "1280x720", "1280x720"};
using Slots = std::vector<std::array<std::string, 3>>;

Slots make_trip() {
    for (int ch = 1; ch <= 3; ++ch) {
        const std::string dir = std::string(kDir) + "/C" + std::to_string(ch);
        if (std::filesystem::exists(dir))
            continue;
        std::printf("making %d recordings of channel %d (%s, %d s each; once)\n", kRecordings, ch, kSizes[ch - 1],
                    kSeconds);
        std::fflush(stdout);
        run_program({DASHVIEW_RECGEN, "file", dir, "--trip", std::to_string(kRecordings), "--channel",
                     std::to_string(ch), "--seconds", std::to_string(kSeconds), "--size", kSizes[ch - 1], "--camera",
                     "--start", "2024-05-17 08:30:00"});
    }
    Slots slots(kRecordings);
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(std::string(kDir) + "/C" + std::to_string(ch + 1)))
            files.push_back(std::filesystem::absolute(e.path()).string());
        std::sort(files.begin(), files.end());
        if (files.size() != size_t(kRecordings))
            throw std::runtime_error("unexpected recordings in " + std::string(kDir));
        for (int k = 0; k < kRecordings; ++k)
            slots[size_t(k)][size_t(ch)] = files[size_t(k)];
    }
    return slots;
}

struct Boundary {
    double start_s = 0;
    double gap_ms[3] = {NAN, NAN, NAN};
    // When the decoder queued the next recording's first picture, from the
    // moment the last picture before it appeared: over an interval, the
    // decoding was late; under, the refresh was.
    double decoded_ms[3] = {NAN, NAN, NAN};
    int dropped = 0;
    double spread_ms = NAN;
    double mpv_gap_ms = NAN;
};

// What the log tells of the boundary at `b.start_s`: per channel the last
// picture before it on screen and the first at it; the drops within a
// second of it.
void measure(const dashview::EngineStats &st, Boundary &b) {
    const double split = b.start_s - kInterval / 2;
    double first_at[3] = {NAN, NAN, NAN};
    for (int ch = 0; ch < 3; ++ch) {
        double last_before = NAN;
        for (const dashview::PictureEvent &e : st.log[ch]) {
            if (e.dropped) {
                b.dropped += std::abs(e.media_s - b.start_s) < 1.0;
                continue;
            }
            if (e.media_s < split)
                last_before = e.at_s;
            else if (std::isnan(first_at[ch]))
                first_at[ch] = e.at_s;
        }
        b.gap_ms[ch] = (first_at[ch] - last_before) * 1000;
        for (const dashview::PictureEvent &e : st.decoded[ch])
            if (e.media_s >= split) {
                b.decoded_ms[ch] = (e.at_s - last_before) * 1000;
                break;
            }
    }
    b.spread_ms =
        (std::max({first_at[0], first_at[1], first_at[2]}) - std::min({first_at[0], first_at[1], first_at[2]})) * 1000;
}

struct EngineRun {
    std::vector<Boundary> boundaries;
    // The same figures halfway through each recording, where no file ends:
    // what the machine's load alone does to them.
    std::vector<Boundary> within;
};

EngineRun engine_boundaries(const Slots &slots) {
    dashview::play::PlayWindow window(kPaneWidth, kPaneHeight);
    dashview::CFFMpeg engine;
    if (!engine.Init())
        throw std::runtime_error("the engine could not start");
    engine.SetWindows(window.panes());
    std::atomic<int> ended{0};
    engine.SetNotifyWindow([&](int code, int64_t) { ended += code == dashview::PLAYER_END; }, 100);
    dashview::EngineStats &st = *engine.GetStats();
    st.enabled = true;
    st.logging = true;
    Stopwatch opening;
    if (!engine.OpenTrip(slots))
        throw std::runtime_error("the trip could not be opened");
    std::printf("  opening the trip of %d recordings: %.1f ms\n", kRecordings, opening.seconds() * 1000);
    if (!engine.Play())
        throw std::runtime_error("the trip did not play");
    Stopwatch w;
    dashview::play::PlayWindow::Handlers h;
    while (!ended.load()) {
        if (w.seconds() > kRecordings * kSeconds * 8)
            throw std::runtime_error("the trip did not end");
        window.pump(h, 5);
    }
    // The log is read with the engine stopped: its thread notes pictures
    // under the same lock.
    engine.Stop();
    EngineRun out;
    std::lock_guard lock(st.log_mutex);
    for (int k = 0; k < engine.GetSlotCount(); ++k) {
        Boundary b;
        b.start_s = double(engine.GetSlotStart(k)) / 1000 + kSeconds / 2.0;
        measure(st, b);
        out.within.push_back(b);
        if (k == 0)
            continue;
        b = Boundary{};
        b.start_s = double(engine.GetSlotStart(k)) / 1000;
        measure(st, b);
        out.boundaries.push_back(b);
    }
    return out;
}

double log_time(const std::string &line) {
    return line.size() > 1 && line[0] == '[' ? std::atof(line.c_str() + 1) : NAN;
}

// mpv's log with --msg-time: each line begins with "[seconds]". The gap at a
// boundary runs from the last picture it handed to its video output before
// the next file begins to the first picture of that file it reports shown.
std::vector<double> mpv_gaps(const std::string &log) {
    std::ifstream in(log);
    std::vector<double> gaps;
    double last_frame = NAN;
    bool waiting = false;
    int files = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("[cplayer] Playing: ") != std::string::npos) {
            waiting = ++files > 1;
        } else if (waiting && line.find("first video frame after restart shown") != std::string::npos) {
            gaps.push_back((log_time(line) - last_frame) * 1000);
            waiting = false;
        } else if (!waiting && line.find("[cplayer] frametime=") != std::string::npos) {
            last_frame = log_time(line);
        }
    }
    return gaps;
}

// Opening a trip reads the header of each of its files first: a trip of 60
// one-minute recordings (a drive of an hour), each channel file the same
// 60 s recording, read warm from the page cache.
void opening_figures() {
    const std::string dir = "bench-trip-60";
    std::filesystem::create_directories(dir);
    std::array<std::string, 3> files;
    for (int ch = 1; ch <= 3; ++ch) {
        files[size_t(ch - 1)] = std::filesystem::absolute(dir + "/minute_C" + std::to_string(ch) + ".mp4").string();
        if (!std::filesystem::exists(files[size_t(ch - 1)]))
            run_program({DASHVIEW_RECGEN, "file", files[size_t(ch - 1)], "--channel", std::to_string(ch), "--seconds",
                         "60", "--size", "320x180"});
    }
    const Slots slots(60, files);
    dashview::play::PlayWindow window(kPaneWidth, kPaneHeight);
    dashview::CFFMpeg engine;
    if (!engine.Init())
        throw std::runtime_error("the engine could not start");
    engine.SetWindows(window.panes());
    std::vector<double> ms;
    for (int round = 0; round < 5; ++round) {
        Stopwatch w;
        if (!engine.OpenTrip(slots))
            throw std::runtime_error("the trip of 60 recordings could not be opened");
        ms.push_back(w.seconds() * 1000);
        engine.Stop();
    }
    engine.Uninit();
    std::sort(ms.begin(), ms.end());
    char figures[160], text[64];
    std::snprintf(figures, sizeof figures,
                  "OpenTrip of 60 one-minute recordings x 3 channels (180 headers), median of %zu, slowest %.1f ms",
                  ms.size(), ms.back());
    std::snprintf(text, sizeof text, "%.1f ms", ms[ms.size() / 2]);
    report("opening a trip of an hour", figures, text, "< 1 s", ms[ms.size() / 2] < 1000);
}

bool installed(const std::string &program) {
    const char *path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

std::vector<double> mpv_boundaries(const Slots &slots) {
    const std::string log = std::filesystem::absolute("bench-mpv-trip.log").string();
    std::filesystem::remove(log);
    std::vector<std::string> argv = {"mpv",
                                     "--no-config",
                                     "--really-quiet",
                                     "--no-terminal",
                                     "--vo=x11",
                                     "--hwdec=no",
                                     "--ao=null",
                                     "--msg-time",
                                     "--msg-level=all=trace",
                                     "--log-file=" + log,
                                     "--geometry=" + std::to_string(kPaneWidth) + "x" + std::to_string(kPaneHeight)};
    for (const auto &slot : slots)
        argv.push_back(slot[0]);
    const pid_t pid = start_program(argv, {});
    int status = 0;
    Stopwatch w;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (w.seconds() > kRecordings * kSeconds * 8)
            kill(pid, SIGKILL);
        usleep(20000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mpv did not play the recordings");
    return mpv_gaps(log);
}

void print_within(const std::vector<Boundary> &within) {
    double gap = 0, spread = 0;
    int dropped = 0;
    for (const Boundary &b : within) {
        for (double g : b.gap_ms)
            gap = std::max(gap, g);
        spread = std::max(spread, b.spread_ms);
        dropped += b.dropped;
    }
    std::printf("  for reference, halfway through each recording (no boundary): longest gap %.1f ms, %d dropped, "
                "spread %.1f ms\n",
                gap, dropped, spread);
}

void print_figures(std::vector<Boundary> &bs, bool with_mpv) {
    double worst_gap = 0, worst_spread = 0, worst_mpv = 0;
    int dropped = 0;
    for (const Boundary &b : bs) {
        std::printf("  boundary at %5.2f s: gap C1 %.1f / C2 %.1f / C3 %.1f ms, %d dropped, spread %.1f ms", b.start_s,
                    b.gap_ms[0], b.gap_ms[1], b.gap_ms[2], b.dropped, b.spread_ms);
        if (with_mpv)
            std::printf("; mpv gap %.1f ms", b.mpv_gap_ms);
        std::printf("; first picture decoded C1 %+.1f / C2 %+.1f / C3 %+.1f ms after the last one appeared\n",
                    b.decoded_ms[0], b.decoded_ms[1], b.decoded_ms[2]);
        for (double g : b.gap_ms)
            worst_gap = std::isnan(g) ? INFINITY : std::max(worst_gap, g);
        worst_spread = std::isnan(b.spread_ms) ? INFINITY : std::max(worst_spread, b.spread_ms);
        worst_mpv = std::max(worst_mpv, b.mpv_gap_ms);
        dropped += b.dropped;
    }
    char figures[200], text[64];
    const double interval_ms = kInterval * 1000;
    std::snprintf(figures, sizeof figures,
                  "%zu boundaries, 3 channels: longest time the last picture of a recording stayed on screen "
                  "(one picture interval is %.1f ms; the refresh ticks every 5 ms)",
                  bs.size(), interval_ms);
    std::snprintf(text, sizeof text, "%.1f ms", worst_gap);
    report("boundary gap", figures, text, "<= one interval", worst_gap <= interval_ms + 5);
    report("pictures dropped at boundaries", "within a second of a boundary, all channels", std::to_string(dropped),
           "0", dropped == 0);
    std::snprintf(text, sizeof text, "%.1f ms", worst_spread);
    report("clock spread at boundaries", "first picture of the next recording on screen, first to last channel", text,
           "< 5 ms", worst_spread < 5);
    if (with_mpv) {
        std::snprintf(text, sizeof text, "%.1f ms", worst_mpv);
        report("mpv gap at boundaries (for comparison)",
               "mpv playing the front channel's recordings as a playlist, from its own log", text, "<= one interval",
               worst_mpv <= interval_ms + 5);
    }
}

} // namespace
} // namespace jektbench

int main(int argc, char **argv) {
    // --open: only the opening of a trip of an hour.
    static const bool open_only = argc > 1 && std::string(argv[1]) == "--open";
    return jektbench::bench_main("bench_boundary", [] {
        jektbench::warn_if_instrumented();
        xvfb::XvfbServer display({1600, 900, std::getenv("DISPLAY") != nullptr});
        std::string why;
        if (!display.start(&why))
            throw std::runtime_error("no X server: " + why);
        if (open_only) {
            jektbench::opening_figures();
            return 0;
        }
        const jektbench::Slots slots = jektbench::make_trip();
        jektbench::EngineRun run = jektbench::engine_boundaries(slots);
        std::vector<jektbench::Boundary> &bs = run.boundaries;
        const bool with_mpv = jektbench::installed("mpv");
        if (with_mpv) {
            const std::vector<double> gaps = jektbench::mpv_boundaries(slots);
            for (size_t i = 0; i < bs.size() && i < gaps.size(); ++i)
                bs[i].mpv_gap_ms = gaps[i];
        } else {
            jektbench::report("mpv gap at boundaries", "mpv", "not installed", "-", false);
        }
        jektbench::print_figures(bs, with_mpv);
        jektbench::print_within(run.within);
        jektbench::opening_figures();
        return 0;
    });
}
