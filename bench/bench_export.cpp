// The one picture of every camera exported from 60 s of camera-like footage
// (1920x1080 at 13 Mbit/s + 2 x 1280x720 at 6 Mbit/s, 30 fps) against the
// ffmpeg program making the same grid with the same text and the same x264
// preset, side by side in one run: wall time, CPU and speed against real time.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_common.hpp"
#include "bench_display.hpp"
#include "mosaic_clip.h"
#include "recording_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace jektbench {
namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 60;
constexpr int kRounds = 2; // alternated; the better of each counts
const char *const kSizes[3] = {"1920x1080", "1280x720", "1280x720"};
const char *const kKey = "20240517_083000_NF";
const char *const kPreset = "veryfast";
const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

std::string Recording(int channel) {
    return "bench-export/DRIVING/" + std::string(kKey) + "_C" + std::to_string(channel) + ".mp4";
}

void MakeRecordings() {
    fs::create_directories("bench-export/DRIVING");
    for (int ch = 1; ch <= 3; ++ch) {
        if (fs::exists(Recording(ch)))
            continue;
        std::printf("making %s (%s, %d s; once)\n", Recording(ch).c_str(), kSizes[ch - 1], kSeconds);
        std::fflush(stdout);
        run_program({DASHVIEW_RECGEN, "file", Recording(ch), "--channel", std::to_string(ch), "--seconds",
                     std::to_string(kSeconds), "--size", kSizes[ch - 1], "--camera", "--start", "2024-05-17 08:30:00"});
    }
}

double Cpu(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double wall = 1e9, cpu = 1e9;
    void Keep(double w, double c) {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

void Ours(Figures &f) {
    fs::remove("bench-export/ours.mp4");
    dashview::RecordingSource pc;
    dashview::evidence::MosaicRequest r;
    r.ops = &pc;
    r.pieces.push_back({{Recording(1), Recording(2), Recording(3)}, 0, kSeconds * 1000, 1715934600000LL});
    r.preset = kPreset;
    r.destination = "bench-export/ours.mp4";
    const double cpu = Cpu(RUSAGE_SELF);
    const Stopwatch watch;
    const dashview::evidence::MosaicOutcome made = dashview::evidence::WriteMosaicClip(r);
    if (!made.ok())
        throw std::runtime_error("the mosaic failed: " + made.error);
    f.Keep(watch.seconds(), Cpu(RUSAGE_SELF) - cpu);
}

// The same grid as the mosaic's: 878x494 pictures centred in 960x494
// cells, the fourth dark, a 90-pixel band of two text lines under them.
void Theirs(Figures &f) {
    const std::string cell = "scale=878:494,pad=960:494:40:0:black";
    const std::string text = std::string("drawtext=fontfile=") + kFont + ":fontcolor=white:fontsize=30:x=48:";
    const std::string graph = "[0:v]" + cell + "[a];[1:v]" + cell + "[b];[2:v]" + cell +
                              "[c];color=black:s=960x496:r=30[d];"
                              "[a][b][c][d]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0:shortest=1,"
                              "pad=1920:1080:0:0:0x101010," +
                              text + "y=1000:text='%{pts\\:gmtime\\:1715934600}   62 km/h'," + text +
                              "y=1040:text='G x +0.12  y -0.03  z +0.98   37.56612 N  126.97801 E'";
    const double cpu = Cpu(RUSAGE_CHILDREN);
    const Stopwatch watch;
    run_program({"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-i",
                 Recording(1),
                 "-i",
                 Recording(2),
                 "-i",
                 Recording(3),
                 "-filter_complex",
                 graph,
                 "-map",
                 "0:a",
                 "-c:a",
                 "copy",
                 "-c:v",
                 "libx264",
                 "-preset",
                 kPreset,
                 "-crf",
                 "21",
                 "-g",
                 "60",
                 "bench-export/theirs.mp4"});
    f.Keep(watch.seconds(), Cpu(RUSAGE_CHILDREN) - cpu);
}

int Run() {
    warn_if_instrumented();
    MakeRecordings();
    Figures ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        std::printf("round %d of %d\n", round + 1, kRounds);
        std::fflush(stdout);
        Theirs(theirs);
        Ours(ours);
    }
    char figures[256];
    std::snprintf(figures, sizeof figures, "mosaic %.1f s wall, %.1f s CPU; ffmpeg %.1f s wall, %.1f s CPU", ours.wall,
                  ours.cpu, theirs.wall, theirs.cpu);
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f", theirs.wall / ours.wall);
    report("mosaic against ffmpeg (wall)", figures, ratio, "> 1.0", theirs.wall > ours.wall);
    std::snprintf(ratio, sizeof ratio, "%.2fx", double(kSeconds) / ours.wall);
    report("mosaic speed against real time", std::to_string(kSeconds) + " s of footage", ratio, ">= 1.0x",
           ours.wall <= kSeconds);
    return 0;
}

} // namespace
} // namespace jektbench

int main(int argc, char **argv) {
    // The mosaic's text is drawn with Qt's fonts; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR); // as dashview-export, and as ffmpeg -v error
    return jektbench::bench_main("bench_export", jektbench::Run);
}
