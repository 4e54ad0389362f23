// dashview-recgen: makes recordings that look like the dashcam's, for tests
// and for trying the viewer without a card.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

#include "demo.hpp"
#include "drive.hpp"
#include "names.hpp"
#include "power_cut.hpp"
#include "recording.hpp"

namespace {

constexpr const char *kUsage =
    "usage: dashview-recgen file OUT.mp4 --channel N [--size WxH] [--fps F] [--seconds S]\n"
    "                       [--start \"YYYY-MM-DD HH:MM:SS\"] [--seed N] [--cut-at BYTE|P%]\n"
    "                       [--camera [--mbits R]] [--codec h264|hevc] [--b-frames N]\n"
    "                       [--interleave muxer|seconds] [--telemetry interleaved|end|none]\n"
    "       dashview-recgen file OUTDIR --trip N --channel N [the options above]\n"
    "       dashview-recgen demo OUTDIR [--large]\n"
    "       dashview-recgen --help\n\n"
    "file: one channel file (H.264 video showing channel, frame number and time;\n"
    "      AAC tone; telemetry track). Defaults: 320x180, 30 fps, 5 s,\n"
    "      2024-05-17 08:30:00, seed 1.\n"
    "      The telemetry follows one drive through all time, which set off at\n"
    "      2024-05-17 08:30:00: recordings of consecutive --start times continue\n"
    "      one another in position, speed and heading.\n"
    "      --trip N: N consecutive recordings of S seconds each from --start, one\n"
    "      drive, written into OUTDIR under the dashcam's names\n"
    "      (YYYYMMDD_HHMMSS_NF_Cn.mp4); with --cut-at the last one is cut.\n"
    "      --cut-at: the file as a power cut at that byte (or P percent into the\n"
    "      media data) leaves it: media-data size unwritten, no index.\n"
    "      --camera: a noisy moving road scene with a small time stamp, at a\n"
    "      dashcam's bit rate (13 Mbit/s from 1920x1080 up, else 6; --mbits R\n"
    "      sets it), costing what camera footage costs to decode.\n"
    "      --codec hevc: H.265 video (libx265) instead of H.264.\n"
    "      --b-frames N: up to N B-frames between reference pictures (default 0).\n"
    "      --interleave seconds: each second's pictures, then its sound in one\n"
    "      run, then its telemetry block, as many cameras write; default: FFmpeg's\n"
    "      muxer interleaves sample by sample.\n"
    "      --telemetry end|none: the telemetry blocks after all pictures and sound,\n"
    "      or no telemetry track.\n"
    "demo: OUTDIR/recordings/{DRIVING,EVENT,PARKED}/ and OUTDIR/card.img holding\n"
    "      the same recordings plus one left uncommitted as after a power cut;\n"
    "      the newest recording (PARKED, three channels) is H.265, the others H.264.\n"
    "      --large: 1920x1080 front, 1280x720 others, 60 s each.\n";

// The `jekt` that makes the demo card: $DASHVIEW_JEKT, else the one beside
// this program (installed), else the build folder's (tools/jekt next to
// tools/recgen), else `jekt` on the PATH.
std::string jekt_tool() {
    // The variable wins over the search below and is returned as it stands, with no check that it
    // can be run.
    if (const char *tool = std::getenv("DASHVIEW_JEKT"))
        return tool;
    std::error_code ec;
    // /proc/self/exe links to the running program, so the search does not depend on the working
    // directory. If the link cannot be read, `ec` is set, both candidates are skipped and the PATH
    // decides.
    const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // From /b/tools/recgen the second candidate normalises to /b/tools/jekt/jekt.
    for (const std::filesystem::path &p : {dir / "jekt", dir / ".." / "jekt" / "jekt"})
        if (!ec && ::access(p.c_str(), X_OK) == 0)
            return p.lexically_normal().string();
    return "jekt";
}

// A mistake on the command line, kept apart from other failures so that main() can print the usage
// text and return a different exit code.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a whole decimal number within [low, high] or throws UsageError. `*end` refuses trailing
// text such as "12x", errno catches values too big for a long, and the empty check is needed
// because strtol consumes nothing there and leaves `end` on the terminator.
long number(const std::string &option, const std::string &text, long low, long high) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < low || v > high)
        throw UsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return v;
}

// "123456" is a byte of the file, "50%" a share of its media data.
recgen::CutPoint parse_cut(const std::string &v) {
    // Just one of the two fields is set: "50%" gives media_share 0.5, "123456" gives byte 123456.
    // A lone "%" leaves an empty number, which number() refuses.
    recgen::CutPoint at;
    if (!v.empty() && v.back() == '%')
        at.media_share = double(number("--cut-at", v.substr(0, v.size() - 1), 0, 100)) / 100;
    else
        at.byte = uint64_t(number("--cut-at", v, 0, 0x7fffffff));
    return at;
}

// What the `file` mode was asked to do. `out` is a file when trip is 0 and a folder otherwise; an
// empty `cut` means the recording is written whole.
struct FileRequest {
    recgen::RecordingOptions options;
    std::string out;
    std::optional<recgen::CutPoint> cut;
    int trip = 0; // recordings of one drive into the folder `out`; 0: one file
};

// Walks the arguments once, in any order, and returns the options; `out`, `cut` and `trip` are
// filled through the references. `out` must come in empty, because a non-empty one is taken as an
// output already given. A repeated option overrides its earlier value.
recgen::RecordingOptions parse_file(const std::vector<std::string> &args, std::string &out,
                                    std::optional<recgen::CutPoint> &cut, int &trip) {
    recgen::RecordingOptions o;
    o.start = *recgen::parse_start("2024-05-17 08:30:00");
    bool channel = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Handled ahead of the rest because it takes no value; further down, each option consumes
        // the argument after it.
        if (a == "--camera") {
            o.camera = true;
            continue;
        }
        // Option values never get here, since `++i` below steps over them; what remains without
        // "--" is the output path.
        if (a.rfind("--", 0) != 0) {
            if (!out.empty())
                throw UsageError("more than one output file");
            out = a;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(a + " needs a value");
        // The value is taken before the option is recognised, so an unknown option in last place
        // is reported as needing a value.
        const std::string &v = args[++i];
        if (a == "--channel") {
            o.channel = int(number(a, v, 1, 3));
            channel = true;
        } else if (a == "--size") {
            // FFmpeg's parser also takes size names such as "hd720", and the one for --fps takes
            // fractions such as 30000/1001.
            if (av_parse_video_size(&o.width, &o.height, v.c_str()) < 0)
                throw UsageError("--size takes WxH, not \"" + v + "\"");
        } else if (a == "--fps") {
            if (av_parse_video_rate(&o.fps, v.c_str()) < 0)
                throw UsageError("--fps takes a frame rate, not \"" + v + "\"");
        } else if (a == "--seconds") {
            o.seconds = int(number(a, v, 1, 3600));
        } else if (a == "--start") {
            auto t = recgen::parse_start(v);
            if (!t)
                throw UsageError("--start takes \"YYYY-MM-DD HH:MM:SS\", not \"" + v + "\"");
            o.start = *t;
        } else if (a == "--cut-at") {
            cut = parse_cut(v);
        } else if (a == "--mbits") {
            // From Mbit/s to bit/s: 13 becomes 13,000,000. The minimum of 1 keeps a given rate
            // apart from 0, which stands for no rate given.
            o.bit_rate = number(a, v, 1, 100) * 1'000'000;
        } else if (a == "--seed") {
            o.seed = uint32_t(number(a, v, 0, 0x7fffffff));
        } else if (a == "--codec") {
            if (v != "h264" && v != "hevc")
                throw UsageError("--codec takes h264 or hevc, not \"" + v + "\"");
            o.codec = v == "hevc" ? recgen::VideoCodec::Hevc : recgen::VideoCodec::H264;
        } else if (a == "--b-frames") {
            o.b_frames = int(number(a, v, 0, 8));
        } else if (a == "--interleave") {
            if (v != "muxer" && v != "seconds")
                throw UsageError("--interleave takes muxer or seconds, not \"" + v + "\"");
            o.interleave = v == "seconds" ? recgen::Interleave::Seconds : recgen::Interleave::Muxer;
        } else if (a == "--telemetry") {
            if (v == "interleaved")
                o.telemetry = recgen::TelemetryPlace::Interleaved;
            else if (v == "end")
                o.telemetry = recgen::TelemetryPlace::AtEnd;
            else if (v == "none")
                o.telemetry = recgen::TelemetryPlace::None;
            else
                throw UsageError("--telemetry takes interleaved, end or none, not \"" + v + "\"");
        } else if (a == "--trip") {
            trip = int(number(a, v, 1, 1000));
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    // These checks wait until the loop is done because they concern the whole command line:
    // --mbits may come before --camera.
    if (out.empty())
        throw UsageError("no output file");
    if (!channel)
        throw UsageError("--channel is required");
    if (o.bit_rate && !o.camera)
        throw UsageError("--mbits is for --camera pictures");
    // Worked out last, from the final start time. A start of 08:31:00 on the default day gives 60
    // s; one before the drive set off gives a negative time, which Drive accepts.
    o.drive_time = recgen::Drive::seconds_at(o.start);
    return o;
}

// The one place that chooses between a whole and a cut recording, for single files and trips
// alike.
void write_one(const std::string &out, const recgen::RecordingOptions &o, const std::optional<recgen::CutPoint> &cut) {
    if (cut)
        recgen::write_cut_recording(out, o, *cut);
    else
        recgen::write_recording(out, o);
}

// One drive in consecutive recordings, each beginning where the last ended.
void write_trip(const FileRequest &r) {
    std::filesystem::create_directories(r.out);
    recgen::RecordingOptions o = r.options;
    for (int k = 0; k < r.trip; ++k) {
        // Counted from the first start, not from the previous recording: with 60 s files, k = 2
        // begins 120 s after it. The position in the drive must be worked out again with each
        // start, or the files would all repeat the telemetry of the first.
        o.start = r.options.start + std::time_t(k) * o.seconds;
        o.drive_time = recgen::Drive::seconds_at(o.start);
        const std::filesystem::path file =
            std::filesystem::path(r.out) / recgen::recording_name(o.start, recgen::Folder::Driving, o.channel);
        // Just the last recording gets the cut, as the power fails once, at the end of the trip.
        write_one(file.string(), o, k + 1 == r.trip ? r.cut : std::nullopt);
        // Printed after the write returns, so a listed name is a recording that was written
        // without an exception.
        std::printf("%s\n", file.c_str());
    }
}

// Picks the mode from the first argument and returns the exit code for success. Bad arguments
// leave as UsageError, other failures as the exceptions of the writers; main() turns both into
// exit codes.
int run(const std::vector<std::string> &args) {
    if (args.empty())
        throw UsageError("no mode given");
    // Help is looked for in all arguments before any is parsed, so "file --help" prints the usage
    // instead of complaining about a missing value.
    for (const std::string &a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "file") {
        FileRequest r;
        r.options = parse_file(rest, r.out, r.cut, r.trip);
        // --trip accepts 1 and up, so 0 can only mean that it was not given. A trip of 1 still
        // writes into a folder, under a generated name.
        if (r.trip)
            write_trip(r);
        else
            write_one(r.out, r.options, r.cut);
        return 0;
    }
    if (args[0] == "demo") {
        recgen::DemoOptions d;
        // Accepts --large and one folder in either order; any other argument is refused before
        // anything is written.
        for (const std::string &a : rest) {
            if (a == "--large")
                d.large = true;
            else if (a.rfind("--", 0) == 0)
                throw UsageError("unknown option " + a);
            else if (d.out_dir.empty())
                d.out_dir = a;
            else
                throw UsageError("more than one output folder");
        }
        if (d.out_dir.empty())
            throw UsageError("no output folder");
        d.jekt_tool = jekt_tool();
        recgen::make_demo(d);
        return 0;
    }
    throw UsageError("unknown mode " + args[0]);
}

} // namespace

// libx265 keeps part of what each encoder allocated past its close; a
// sanitized build's leak check must not fail the generator (and the build
// making the demo card) for it.
extern "C" const char *__lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name, hence the extern "C". The pattern
    // ignores leaks with libx265.so in their allocation stack; others are still reported.
    return "leak:libx265.so\n";
}

int main(int argc, char **argv) {
    // Keeps FFmpeg's warnings and progress notes off stderr; its errors still appear.
    av_log_set_level(AV_LOG_ERROR);
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError &e) {
        // UsageError must be caught first: it is a std::exception too, and the handler below would
        // swallow it. Exit code 2 means a wrong command line, 1 a failure while working.
        std::fprintf(stderr, "dashview-recgen: %s\n\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dashview-recgen: %s\n", e.what());
        return 1;
    }
}
