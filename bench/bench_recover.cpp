// Recovery of cut recordings: 200 random cut points of generated recordings
// judged by reading the recovered files back with FFmpeg, and the time to
// recover a 60 s 1080p recording against cp of the same file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench_common.hpp"
#include "font.hpp"
#include "overlay.hpp"
#include "power_cut.hpp"
#include "recording.hpp"
#include "recovery.h"
#include "source_open.h"

namespace fs = std::filesystem;

namespace jektbench {
namespace {

// Each tally gets this many points: one for the flat channels, one for the camera-like ones, and
// one for each layout in layouts().
constexpr int kCutPoints = 200;
// judge() turns video timestamps into milliseconds with a fixed 1/15360 s tick, in which one
// picture at this rate lasts 512 ticks. A new rate may change the files' time base, and that
// constant would have to follow.
constexpr AVRational kFps{30, 1};

// One packet as the demuxer gave it: its stream, its byte position in the file, and its time in
// ticks of that stream's time base. The bytes are copied because read_back() releases each packet
// before it reads the next.
struct Sample {
    int stream;
    int64_t pos, pts;
    std::vector<uint8_t> data;
};

// What read_back() learned from a file. The samples cover every stream, also those that were not
// decoded, while the frame numbers form a set, so a picture shown twice counts once.
struct Decoded {
    bool clean = true;               // opened, read and decoded without an error
    std::vector<Sample> samples;     // file order
    std::set<int64_t> frame_numbers; // read from the pictures
};

// The frame number the overlay's second line ("F 000123") shows: each digit
// is the glyph whose cells agree best with the picture.
int64_t read_frame_number(const AVFrame *f) {
    // There is no "unreadable" result: six digits always come back, however poor the match. A
    // damaged picture therefore shows up as a wrong or missing number in the set that judge()
    // searches.
    recgen::TextLayout layout = recgen::overlay_layout(f->width, f->height);
    int64_t number = 0;
    // Characters 0 and 1 are the "F" and the blank, so the digits stand at 2 to 7.
    for (int i = 2; i < 8; ++i) {
        // The start value is larger than any count of cells, so the digit 0 is always taken first
        // and later ones must beat it. On a tie the lower digit stays.
        int best = 0, best_wrong = 1 << 30;
        for (char d = '0'; d <= '9'; ++d) {
            int wrong = 0;
            for (int row = 0; row < recgen::kGlyphRows; ++row)
                for (int col = 0; col < recgen::kGlyphColumns; ++col) {
                    // Text lines count from 0, so 1 is the overlay's second line.
                    recgen::PixelBox b = recgen::cell_box(layout, 1, i, col, row);
                    int y = f->data[0][(b.y + b.height / 2) * f->linesize[0] + b.x + b.width / 2];
                    // Only the brightness at the middle of the cell is tested. Ink must be at
                    // least 160 and background at most 100; a value between, say 130, counts
                    // against the digit either way.
                    wrong += recgen::glyph_ink(d, col, row) ? y < 160 : y > 100;
                }
            if (wrong < best_wrong)
                best_wrong = wrong, best = d - '0';
        }
        // The digits 0, 0, 0, 1, 2, 3 build up to 123.
        number = number * 10 + best;
    }
    return number;
}

// `numbers`: read the frame numbers the flat pictures show.
Decoded read_back(const std::string &path, bool pictures, bool numbers = true) {
    // Errors are not thrown but gathered in `clean`, so a damaged file still returns the samples
    // that could be read. With `pictures` false the video packets are listed but not decoded,
    // which spares the time when only their bytes and times matter.
    Decoded out;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0) {
        // A failed open leaves the pointer null, which avformat_close_input accepts, so this one
        // call serves both failures.
        avformat_close_input(&in);
        out.clean = false;
        return out;
    }
    // Holds only the streams to decode. A packet whose stream has no entry here is still recorded
    // as a sample below.
    std::map<int, AVCodecContext *> decoders;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters *par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !pictures)
            continue;
        AVCodecContext *c = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(c, par);
        // Has to be set before avcodec_open2. It makes the decoder return an error for damage it
        // detects instead of carrying on, and `clean` depends on those errors.
        c->err_recognition = AV_EF_EXPLODE;
        avcodec_open2(c, c->codec, nullptr);
        decoders[int(i)] = c;
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Takes every picture or sound frame that is ready. It runs after each packet so that the
    // decoder has room for the next one.
    auto drain = [&](AVCodecContext *c, bool video) {
        int rc;
        while ((rc = avcodec_receive_frame(c, frame)) == 0) {
            if (video && numbers)
                out.frame_numbers.insert(read_frame_number(frame));
            av_frame_unref(frame);
        }
        // EAGAIN means the decoder wants more input and EOF that it has been flushed; both are
        // normal ends of the loop. Anything else is a decoding error.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
            out.clean = false;
    };
    int rc;
    while ((rc = av_read_frame(in, pkt)) >= 0) {
        out.samples.push_back({pkt->stream_index, pkt->pos, pkt->pts, {pkt->data, pkt->data + pkt->size}});
        auto d = decoders.find(pkt->stream_index);
        if (d != decoders.end()) {
            if (avcodec_send_packet(d->second, pkt) < 0)
                out.clean = false;
            drain(d->second, d->second->codec_type == AVMEDIA_TYPE_VIDEO);
        }
        av_packet_unref(pkt);
    }
    // Reading must stop at the end of the file; another code means the demuxer gave up earlier.
    if (rc != AVERROR_EOF)
        out.clean = false;
    for (auto &[index, c] : decoders) {
        // A null packet starts the flush. Decoders may hold back frames, for example while
        // reordering B-frames, and without this the last ones would be missing from the frame
        // numbers.
        avcodec_send_packet(c, nullptr);
        drain(c, c->codec_type == AVMEDIA_TYPE_VIDEO);
        avcodec_free_context(&c);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return out;
}

// A finished recording to cut, the path of an intact reference for Recover(), and the samples of
// the uncut file as the measure for judge(). The media range runs from the first byte of the
// lowest sample to one past the last byte of the highest.
struct Recording {
    bool camera = false; // camera-like pictures: frames are told apart by their bytes
    std::string whole, reference;
    Decoded original;
    uint64_t media_begin = 0, media_end = 0;
};

// Written under a temporary name, so a run stopped half way leaves no
// unfinished recording to be taken for a made one.
void make_once(const std::string &path, const recgen::RecordingOptions &o) {
    // An existing file is taken as it is, whatever the options say. After a change to the options,
    // the old files must be deleted or given another name.
    if (fs::exists(path))
        return;
    recgen::write_recording(path + ".part", o);
    fs::rename(path + ".part", path);
}

// One camera's layout: a 12 s recording and a 6 s reference made three days
// earlier, compared by the bytes of their frames.
Recording make_layout(const fs::path &dir, const std::string &name, recgen::RecordingOptions o) {
    // The options come by value, so the codec, size and other layout settings chosen by the caller
    // hold for both the reference and the whole recording.
    Recording r;
    r.camera = true;
    o.start = 1715934600 - 3 * 86400;
    o.seconds = 6;
    r.reference = (dir / ("layout-" + name + "-reference.mp4")).string();
    make_once(r.reference, o);
    o.start = 1715934600;
    o.drive_time = 60;
    o.seconds = 12;
    // Set only after the reference has been written, so it applies to the whole recording alone.
    o.seed = 7;
    r.whole = (dir / ("layout-" + name + "-whole.mp4")).string();
    make_once(r.whole, o);
    r.original = read_back(r.whole, false);
    // Starts at the largest value so that the first sample's position replaces it.
    r.media_begin = UINT64_MAX;
    for (const Sample &s : r.original.samples) {
        r.media_begin = std::min<uint64_t>(r.media_begin, uint64_t(s.pos));
        r.media_end = std::max<uint64_t>(r.media_end, uint64_t(s.pos) + s.data.size());
    }
    return r;
}

Recording make_channel(const fs::path &dir, int channel, int width, int height, bool camera) {
    Recording r;
    r.camera = camera;
    recgen::RecordingOptions o;
    o.channel = channel;
    o.width = width;
    o.height = height;
    o.fps = kFps;
    o.camera = camera;
    o.start = 1715934600;
    o.seconds = 5;
    // Flat and camera-like files share one directory, and the prefix keeps their names apart.
    const std::string kind = camera ? "camera-" : "";
    r.reference = (dir / (kind + "reference-C" + std::to_string(channel) + ".mp4")).string();
    make_once(r.reference, o);
    o.seconds = camera ? 6 : 12;
    // The whole recording starts 60 s after the reference.
    o.start += 60;
    o.drive_time = 60;
    r.whole = (dir / (kind + "whole-C" + std::to_string(channel) + ".mp4")).string();
    make_once(r.whole, o);
    r.original = read_back(r.whole, false);
    r.media_begin = UINT64_MAX;
    for (const Sample &s : r.original.samples) {
        r.media_begin = std::min<uint64_t>(r.media_begin, uint64_t(s.pos));
        r.media_end = std::max<uint64_t>(r.media_end, uint64_t(s.pos) + s.data.size());
    }
    return r;
}

// One AAC frame of the generator's sound: 1024 samples at 48 kHz (a kept
// sample a whole frame off is still within it, whatever the rounding).
constexpr double kAudioFrameMs = 1024 * 1000.0 / 48000 + 1e-6;

// Sums over many cut points. A count equal to `points` means that every point passed that test.
// The worst share starts at 1 and only falls, and the worst offset starts at 0 and only rises.
struct Tally {
    int points = 0, opened = 0, nothing = 0, frames_ok = 0, blocks_ok = 0, in_step = 0;
    int64_t frames_expected = 0, frames_found = 0;
    double worst_frame_share = 1, worst_offset_ms = 0;
};

// One cut point: what was whole before it against what came back.
void judge(const Recording &r, uint64_t cut_at, const fs::path &dir, Tally &t) {
    // Both names are reused for each point, so two calls must not share a directory at the same
    // time.
    std::string cut = (dir / "cut.mp4").string(), out = (dir / "recovered.mp4").string();
    recgen::cut_recording(r.whole, cut, {cut_at, -1});
    // Removes the previous point's result, so that it cannot be read back as this one's.
    fs::remove(out);
    ++t.points;
    // Stream 0 is the video, 1 the sound and 2 the telemetry, in the original and in the recovered
    // file alike. Only samples wholly before the cut are expected: one of 500 bytes at position
    // 1000 counts from a cut at 1500. The pointers refer to samples owned by `r`.
    std::map<int, std::vector<const Sample *>> expected;
    for (const Sample &s : r.original.samples)
        if (uint64_t(s.pos) + s.data.size() <= cut_at)
            expected[s.stream].push_back(&s);
    // Only a RecoveryError is a result to be tallied; any other exception leaves judge() and ends
    // the run.
    try {
        auto source = telemetry_tool::OpenRecordingSource(cut);
        dashview::recovery::Recover(*source, cut, r.reference, out);
    } catch (const dashview::recovery::RecoveryError &e) {
        bool none = expected[0].empty() && expected[2].empty(); // sound alone is only priming
        if (e.kind == dashview::recovery::RecoveryError::Kind::NothingToRecover && none) {
            // Refusing a file with no whole picture or telemetry block is the right answer, so the
            // point passes every test. It adds nothing to the frame totals.
            ++t.nothing, ++t.opened, ++t.frames_ok, ++t.blocks_ok, ++t.in_step;
            return;
        }
        // Any other refusal has raised only `points`, so the passing counts fall behind and the
        // tally fails.
        std::printf("  cut at %llu of %s: %s\n", (unsigned long long)cut_at, r.whole.c_str(), e.what());
        return;
    }
    Decoded got = read_back(out, true, !r.camera);
    t.opened += got.clean;
    std::map<int, std::vector<const Sample *>> found;
    for (const Sample &s : got.samples)
        found[s.stream].push_back(&s);
    // Video: the frame numbers the pictures show.
    int64_t want = int64_t(expected[0].size()), have = 0;
    // Camera-like frames are compared by their place in the file, so one lost in the middle also
    // puts the later ones out of step. Flat pictures are looked up by number, from 0 to want - 1,
    // wherever they stand.
    if (r.camera) {
        for (size_t i = 0; i < std::min(found[0].size(), expected[0].size()); ++i)
            have += found[0][i]->data == expected[0][i]->data;
    } else {
        for (int64_t n = 0; n < want; ++n)
            have += got.frame_numbers.count(n);
    }
    t.frames_expected += want;
    t.frames_found += have;
    // With no whole frame before the cut there is nothing to lose, so the share is 1 and no
    // division by zero occurs.
    double share = want ? double(have) / double(want) : 1.0;
    t.worst_frame_share = std::min(t.worst_frame_share, share);
    // Of 150 frames, 149 pass (99.3 %) and 148 do not (98.7 %). Below 100 expected frames, a
    // single missing one fails the point.
    t.frames_ok += share >= 0.99;
    // Telemetry: every whole block, byte for byte.
    bool blocks = found[2].size() >= expected[2].size();
    // The size test above comes first, so the index stays within `found`. Extra blocks after the
    // expected ones are allowed.
    for (size_t i = 0; blocks && i < expected[2].size(); ++i)
        blocks = found[2][i]->data == expected[2][i]->data;
    t.blocks_ok += blocks;
    // Sound against picture: each sample keeps its time, so the offset
    // between the tracks is the original's.
    double worst = 0;
    for (int stream : {0, 1})
        for (size_t i = 0; i < std::min(found[stream].size(), expected[stream].size()); ++i) {
            // Seconds per tick of each track. A picture one frame off differs by 512 ticks, or
            // 33.3 ms, and fails; a sound sample 1024 ticks off gives 21.3 ms and just passes.
            double tb = stream == 0 ? 1.0 / 15360 : 1.0 / 48000;
            worst = std::max(worst, std::abs(double(found[stream][i]->pts - expected[stream][i]->pts)) * tb * 1000);
            // Differing bytes are turned into an impossible offset, so they fail the same test as
            // a shifted sample.
            if (found[stream][i]->data != expected[stream][i]->data)
                worst = std::max(worst, 1e9);
        }
    t.worst_offset_ms = std::max(t.worst_offset_ms, worst);
    // Every whole sound frame is there too.
    const bool in_step = worst <= kAudioFrameMs && found[1].size() >= expected[1].size();
    t.in_step += in_step;
    if (!in_step && worst > kAudioFrameMs)
        std::printf("  cut at %llu of %s: a kept sample is %.1f ms off its time, or its bytes differ\n",
                    (unsigned long long)cut_at, r.whole.c_str(), worst);
    if (found[1].size() < expected[1].size())
        std::printf("  cut at %llu of %s: %zu of %zu sound frames\n", (unsigned long long)cut_at, r.whole.c_str(),
                    found[1].size(), expected[1].size());
}

// The share of whole video frames before the cut kept, over random cut points
// of each layout other cameras write.
bool layouts(const fs::path &dir) {
    struct Layout {
        const char *name;
        recgen::VideoCodec codec;
        int b_frames;
        recgen::Interleave interleave;
        recgen::TelemetryPlace telemetry;
        int width, height;
    };
    using recgen::Interleave;
    using recgen::TelemetryPlace;
    using recgen::VideoCodec;
    // The name becomes part of the file names, and make_once() keeps existing files, so a changed
    // row needs a new name or its old files deleted.
    const Layout all[] = {
        {"h264", VideoCodec::H264, 0, Interleave::Muxer, TelemetryPlace::Interleaved, 320, 180},
        {"hevc", VideoCodec::Hevc, 0, Interleave::Muxer, TelemetryPlace::Interleaved, 320, 180},
        {"h264-bframes-640x360", VideoCodec::H264, 2, Interleave::Muxer, TelemetryPlace::Interleaved, 640, 360},
        {"h264-telemetry-at-end", VideoCodec::H264, 0, Interleave::Muxer, TelemetryPlace::AtEnd, 320, 180},
        {"hevc-bframes-seconds-in-turn", VideoCodec::Hevc, 3, Interleave::Seconds, TelemetryPlace::Interleaved, 320,
         180},
        {"h264-bframes-no-telemetry", VideoCodec::H264, 3, Interleave::Seconds, TelemetryPlace::None, 320, 180},
    };
    bool met = true;
    std::printf("\n| layout (12 s, reference 6 s of another day) | whole video frames before the cut kept | "
                "points >= 99 %% | decoded clean | sound in step (one sound frame) |\n|---|---|---|---|---|\n");
    for (const Layout &l : all) {
        recgen::RecordingOptions o;
        o.codec = l.codec;
        o.b_frames = l.b_frames;
        o.interleave = l.interleave;
        o.telemetry = l.telemetry;
        o.width = l.width;
        o.height = l.height;
        o.fps = kFps;
        Recording r = make_layout(dir, l.name, o);
        // The fixed seed is started anew for each layout, so a run can be repeated with the same
        // points.
        std::mt19937_64 random(2026);
        Tally t;
        // The cuts run from 8 bytes before the first sample to the last media byte. With media
        // from 1000 to 5000, the offset is 0 to 4007 and the cut 992 to 4999.
        for (int i = 0; i < kCutPoints; ++i)
            judge(r, r.media_begin - 8 + random() % (r.media_end - r.media_begin + 8), dir, t);
        const double share = t.frames_expected ? 100.0 * double(t.frames_found) / double(t.frames_expected) : 100;
        std::printf(
            "| %s | %.2f %% (%lld of %lld, worst point %.1f %%) | %d / %d | %d / %d | %d / %d (worst %.1f ms) |\n",
            l.name, share, (long long)t.frames_found, (long long)t.frames_expected, t.worst_frame_share * 100,
            t.frames_ok, t.points, t.opened, t.points, t.in_step, t.points, t.worst_offset_ms);
        // A missed layout does not stop the loop, so the table always has all its rows. Telemetry
        // blocks do not count here; print_tally() judges those.
        met = met && t.frames_ok == t.points && t.opened == t.points && t.in_step == t.points;
    }
    return met;
}

bool print_tally(const char *name, const Tally &tally) {
    std::printf("\n| %s recordings, %d random cut points | result |\n|---|---|\n", name, tally.points);
    std::printf("| opened and decoded by FFmpeg without an error | %d / %d |\n", tally.opened, tally.points);
    std::printf("| nothing to recover (cut before the first whole picture or block) | %d |\n", tally.nothing);
    std::printf("| points with >= 99%% of the whole video frames | %d / %d (worst %.1f%%, all %lld of %lld) |\n",
                tally.frames_ok, tally.points, tally.worst_frame_share * 100, (long long)tally.frames_found,
                (long long)tally.frames_expected);
    std::printf("| points with every whole telemetry block | %d / %d |\n", tally.blocks_ok, tally.points);
    std::printf(
        "| points with every whole sound frame, in step within one sound frame | %d / %d (worst offset %.1f ms) |\n\n",
        tally.in_step, tally.points, tally.worst_offset_ms);
    // The "nothing to recover" points are already among the passes, so their own count is shown
    // but not tested.
    return tally.opened == tally.points && tally.frames_ok == tally.points && tally.blocks_ok == tally.points &&
           tally.in_step == tally.points;
}

double time_recover(const std::string &cut, const std::string &reference, const std::string &out) {
    // Deleting the old output stays outside the measured time; opening the source is part of it.
    fs::remove(out);
    Stopwatch w;
    auto source = telemetry_tool::OpenRecordingSource(cut);
    dashview::recovery::Recover(*source, cut, reference, out);
    return w.seconds();
}

double time_cp(const std::string &from, const std::string &to) {
    fs::remove(to);
    // The time includes starting the shell and cp, not just the copying.
    Stopwatch w;
    std::string command = "cp '" + from + "' '" + to + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cp failed");
    return w.seconds();
}

int run() {
    warn_if_instrumented();
    av_log_set_level(AV_LOG_QUIET);
    fs::path dir = "bench-recover";
    fs::create_directories(dir);
    std::printf("making the recordings (once, in %s)\n", dir.c_str());
    // Flat pictures show their frame numbers; camera-like ones cost what
    // dashcam footage costs, at dashcam bit rates.
    // BENCH_RECOVER_LAYOUTS_ONLY=1: only the other cameras' layouts.
    if (std::getenv("BENCH_RECOVER_LAYOUTS_ONLY")) {
        // Only the presence of the variable is tested, so even an empty value or "0" chooses this
        // branch.
        const bool met = layouts(dir);
        report("recover other cameras' layouts", std::to_string(kCutPoints) + " cut points per layout",
               met ? "all met" : "missed", ">= 99 % of whole frames at every point", met);
        return met ? 0 : 1;
    }
    std::vector<Recording> flat = {make_channel(dir, 1, 640, 360, false), make_channel(dir, 2, 320, 180, false),
                                   make_channel(dir, 3, 320, 180, false)};
    std::vector<Recording> camera = {make_channel(dir, 1, 1920, 1080, true), make_channel(dir, 2, 1280, 720, true),
                                     make_channel(dir, 3, 1280, 720, true)};
    bool met = true;
    for (const auto &[name, recordings] : {std::pair{"flat", &flat}, std::pair{"camera-like", &camera}}) {
        // Both groups start from the same seed and so draw the same random numbers, which land at
        // different places because the media ranges differ.
        std::mt19937_64 random(2024);
        Tally tally;
        for (int i = 0; i < kCutPoints; ++i) {
            // The channels take turns: 200 points give 67, 67 and 66 for the three recordings.
            const Recording &r = (*recordings)[size_t(i) % recordings->size()];
            uint64_t at = r.media_begin - 8 + random() % (r.media_end - r.media_begin + 8);
            judge(r, at, dir, tally);
        }
        // print_tally() stands first so that its table is printed even when an earlier group has
        // missed.
        met = print_tally(name, tally) && met;
    }
    report("recover accuracy", std::to_string(kCutPoints) + " cut points each, flat and camera-like",
           met ? "all met" : "missed", "every point", met);
    const bool layouts_met = layouts(dir);
    report("recover other cameras' layouts", std::to_string(kCutPoints) + " cut points per layout",
           layouts_met ? "all met" : "missed", ">= 99 % of whole frames at every point", layouts_met);
    met = met && layouts_met;

    // Speed: a 60 s 1080p recording cut just before its index.
    recgen::RecordingOptions o;
    o.channel = 1;
    o.width = 1920;
    o.height = 1080;
    o.seconds = 60;
    o.start = 1715934600;
    o.camera = true;
    std::string big = (dir / "camera-60s-1080p.mp4").string(), ref = (dir / "camera-reference-1080p.mp4").string();
    if (!fs::exists(big))
        std::printf("making %s (once; takes a while)\n", big.c_str());
    make_once(big, o);
    // The reference differs from the long recording only in its length; all other options are
    // kept.
    o.seconds = 5;
    make_once(ref, o);
    std::string cut = (dir / "big-cut.mp4").string();
    recgen::cut_recording(big, cut, {0, 1.0});
    time_cp(cut, (dir / "warm.mp4").string()); // both runs read a warm file
    std::vector<double> rec, cp;
    for (int i = 0; i < 3; ++i) {
        // Recovery and copy alternate, so a slow spell of the machine is likely to touch both.
        rec.push_back(time_recover(cut, ref, (dir / "big-recovered.mp4").string()));
        cp.push_back(time_cp(cut, (dir / "big-copy.mp4").string()));
    }
    std::sort(rec.begin(), rec.end());
    std::sort(cp.begin(), cp.end());
    // After sorting, index 1 of three is the median, so one outlier does not count.
    double ratio = rec[1] / cp[1];
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.1f MB: recover %.3f s, cp %.3f s (medians of 3)",
                  double(fs::file_size(cut)) / 1e6, rec[1], cp[1]);
    // The ratio has no limit to meet: it is passed as met and leaves the exit code to the accuracy
    // and layout results.
    report("recover 60 s 1080p vs cp", figures, "ratio " + std::to_string(ratio), "reported", true);
    return met ? 0 : 1;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_recover", jektbench::run);
}
