/*
 * Measures how the engine steps back, jumps while paused, holds pictures in memory and plays fast,
 * and passes each result to report() with its goal and verdict. review_figures runs the parts one
 * after another. Each part builds its own Engine, which opens the slot and returns once playback
 * has started, and drives it by pumping the window on the calling thread. Steps and jumps are also
 * timed on three mpv players when those could be created. Jumps have a second yardstick, a plain
 * libavcodec decode of the same three files up to the same target.
 */
#include "bench_review.hpp"

#include "bench_common.hpp"
#include "cffmpeg.h"
#include "mpv_trio.hpp"
#include "play_window.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace jektbench {
namespace {

// Milliseconds into the slot, so it must last longer than 13.8 s. The order mixes forward and
// backward jumps; with the start at 500, consecutive positions lie at least 2000 ms apart.
const int kJumpTargets[] = {2500, 7300, 11100, 4200, 13800, 9900, 12400};

// A started engine with its window, for one measurement. The notify callback captures `this` and
// adds to `ended`, so the object must stay where it was built. `ended` is destroyed before
// `engine`, which is why the destructor stops the engine in its body, while all members still
// exist.
struct Engine {
    dashview::play::PlayWindow window;
    dashview::CFFMpeg engine;
    std::atomic<int> ended{0};

    Engine(const ReviewSlot &slot, int speed) : window(slot.pane_width, slot.pane_height) {
        if (!engine.Init())
            throw std::runtime_error("the engine could not start");
        engine.SetWindows(window.panes());
        engine.SetNotifyWindow([this](int code, int64_t) { ended += code == dashview::PLAYER_END; }, 100);
        engine.SetSpeed(speed);
        engine.GetStats()->enabled = true;
        if (!engine.Open({slot.files[0], slot.files[1], slot.files[2]}) || !engine.Play())
            throw std::runtime_error("the slot could not be opened");
        if (!wait([&] { return engine.GetPhase() != dashview::PHASE_STARTING; }, 20))
            throw std::runtime_error("the slot did not start");
    }
    ~Engine() {
        engine.Stop();
        engine.Uninit();
    }
    // Tests `done` before the clock, so a condition that already holds returns true without
    // pumping. The window gets its events only from here, so a plain sleep in its place would
    // leave them unhandled. Returns false on timeout and leaves it to the caller whether that is
    // an error.
    template <class Done> bool wait(Done done, double timeout_s) {
        Stopwatch w;
        dashview::play::PlayWindow::Handlers h;
        while (!done()) {
            if (w.seconds() > timeout_s)
                return false;
            window.pump(h, 1);
        }
        return true;
    }
    // Runs `command` and waits until every channel shows its picture; ms.
    template <class Command> double timed(Command command) {
        // Relies on the shown position being negative from the moment `command` returns until the
        // new pictures are up; otherwise the old picture would end the wait at once.
        Stopwatch w;
        command();
        if (!wait([&] { return engine.GetShownPosition() >= 0; }, 30))
            throw std::runtime_error("a picture never came");
        return w.seconds() * 1000;
    }
};

struct Spread {
    double median, slowest;
};

// Takes a copy, so the caller's values keep their order; jump_figures still pairs them by index
// afterwards. Needs at least one value. Of 7 values the median is the 4th smallest, of 20 the
// 11th, with no averaging of the middle two.
Spread spread_of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

std::string ms_text(const Spread &s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f ms", s.median, s.slowest);
    return text;
}

// Wall time of decoding every file from the key frame before `target_ms`
// up to the target, the three at once, each with the decoder's own threads.
double key_to_target_ms(const ReviewSlot &slot, int target_ms) {
    // Pointers start null so that the destructor also works when opening one of the files throws
    // halfway; both FFmpeg calls accept null.
    struct Decode {
        AVFormatContext *in = nullptr;
        AVCodecContext *dec = nullptr;
        int stream = -1;
        ~Decode() {
            avcodec_free_context(&dec);
            avformat_close_input(&in);
        }
    } d[3];
    for (int i = 0; i < 3; ++i) {
        if (avformat_open_input(&d[i].in, slot.files[i], nullptr, nullptr) < 0 ||
            avformat_find_stream_info(d[i].in, nullptr) < 0)
            throw std::runtime_error("cannot open a bench file");
        d[i].stream = av_find_best_stream(d[i].in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecParameters *par = d[i].in->streams[d[i].stream]->codecpar;
        d[i].dec = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(d[i].dec, par);
        if (avcodec_open2(d[i].dec, d[i].dec->codec, nullptr) < 0)
            throw std::runtime_error("cannot decode a bench file");
    }
    auto run = [&](Decode &x) {
        const AVStream *st = x.in->streams[x.stream];
        // The target in the stream's own units: 2500 ms in a 1/90000 time base is 225000. The test
        // below allows one unit less, so that rounding here cannot push the loop on to the next
        // picture.
        const int64_t target = av_rescale_q(target_ms, {1, 1000}, st->time_base);
        av_seek_frame(x.in, x.stream, target, AVSEEK_FLAG_BACKWARD);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool reached = false;
        while (!reached && av_read_frame(x.in, pkt) >= 0) {
            if (pkt->stream_index == x.stream && avcodec_send_packet(x.dec, pkt) >= 0)
                while (!reached && avcodec_receive_frame(x.dec, frame) >= 0)
                    reached = frame->best_effort_timestamp >= target - 1;
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    };
    // Opening and probing the files stay outside the clock; seeking and decoding are inside. The
    // result is the time of the slowest of the three. std::ref is needed because a copied Decode
    // would free the same contexts twice.
    Stopwatch w;
    std::thread t1(run, std::ref(d[1])), t2(run, std::ref(d[2]));
    run(d[0]);
    t1.join();
    t2.join();
    return w.seconds() * 1000;
}

void step_back_figures(const ReviewSlot &slot, MpvTrio *mpv) {
    // The fixed seed repeats the same positions from run to run. They keep a second clear of both
    // ends: 1000 to 14000 ms for a slot of 15 s.
    std::mt19937 random(28);
    std::uniform_int_distribution<int> position(1000, (slot.seconds - 1) * 1000);
    std::vector<int> positions(20);
    for (int &p : positions)
        p = position(random);
    std::vector<double> ours, theirs;
    {
        // The inner block ends the engine before mpv is timed, so the two do not compete for the
        // processor.
        Engine e(slot, dashview::SPEED_NORMAL);
        for (int p : positions) {
            // The seek only sets the starting point and its time is dropped; waiting for its
            // picture keeps the seek out of the step's time.
            e.timed([&] { e.engine.SeekPaused(p); });
            ours.push_back(e.timed([&] { e.engine.StepFrameBack(); }));
        }
    }
    for (int p : positions) {
        if (!mpv)
            break;
        mpv->seek(p);
        theirs.push_back(mpv->frame_back_step());
    }
    std::string figures = "20 random positions; engine " + ms_text(spread_of(ours));
    if (mpv)
        figures += ", three mpv frame-back-step " + ms_text(spread_of(theirs));
    const Spread s = spread_of(ours);
    report("step back one picture, paused", figures, ms_text(s), "<= 33 / 50 ms", s.median <= 33 && s.slowest <= 50);
}

void jump_figures(const ReviewSlot &slot, MpvTrio *mpv) {
    std::vector<double> ours, theirs, ratios;
    {
        Engine e(slot, dashview::SPEED_NORMAL);
        // Leaves playback for a paused picture near the start, so that the first measured jump
        // begins in the same state as the later ones.
        e.timed([&] { e.engine.SeekPaused(500); });
        for (int target : kJumpTargets) {
            ours.push_back(e.timed([&] { e.engine.SeekPaused(target); }));
            const double decode = key_to_target_ms(slot, target);
            // 110 ms against a decode of 100 ms gives 1.10. The verdict uses the highest ratio, so
            // a single slow target fails it.
            ratios.push_back(ours.back() / decode);
            std::printf("  jump to %.1f s: %.1f ms, decoding from its key frame %.1f ms (%.2fx)", target / 1000.0,
                        ours.back(), decode, ratios.back());
            if (mpv) {
                theirs.push_back(mpv->seek(target));
                std::printf(", three mpv %.1f ms", theirs.back());
            }
            std::printf("\n");
        }
    }
    const Spread r = spread_of(ratios);
    char text[64];
    std::snprintf(text, sizeof text, "median %.2fx, highest %.2fx", r.median, r.slowest);
    report("paused jump / decoding from the key frame", "7 targets outside the pictures kept, 3 channels at once", text,
           "<= 1.1x", r.slowest <= 1.1);
    // Without mpv `theirs` is empty and this stays true, hence the extra test of `mpv` in the
    // verdict.
    bool below = true;
    for (size_t i = 0; i < theirs.size(); ++i)
        below = below && ours[i] < theirs[i];
    std::string figures = "7 targets; engine " + ms_text(spread_of(ours));
    if (mpv)
        figures += ", three mpv --hr-seek=yes " + ms_text(spread_of(theirs));
    report("paused jump, 7 targets", figures, ms_text(spread_of(ours)), "below three mpv on every target",
           mpv && below);
}

void memory_figures(const ReviewSlot &slot) {
    Engine e(slot, dashview::SPEED_NORMAL);
    e.wait([] { return false; }, 3); // long enough to fill every channel's pictures
    e.engine.Pause();
    long long total = 0;
    std::string each;
    for (auto &bytes : e.engine.GetStats()->kept_bytes) {
        total += bytes.load();
        // Shifting by 20 cuts each channel down to whole MiB, while the total is rounded from the
        // exact sum: 100.6 + 50.6 + 50.6 prints as 100 + 50 + 50 but totals 202. The limit is
        // checked on the unrounded value, so 256.3 prints as 256 and still fails.
        each += (each.empty() ? "" : " + ") + std::to_string(bytes.load() >> 20);
    }
    const double mib = double(total) / (1 << 20);
    report("memory of the pictures kept", "1080p + 2 x 720p, playing: " + each + " MiB",
           std::to_string(int(mib + 0.5)) + " MiB", "<= 256 MiB", mib <= 256);
}

void speed_figures(const ReviewSlot &slot, int speed, const char *name) {
    Engine e(slot, speed);
    Stopwatch w;
    // The clock starts after the Engine is built, so opening and starting are not part of `wall`.
    // At 2x a slot of 15 s should need about 7.5 s; the limit is 60 s.
    if (!e.wait([&] { return e.ended.load() > 0; }, slot.seconds * 4))
        throw std::runtime_error(std::string("the slot did not end at ") + name);
    const double wall = w.seconds();
    const dashview::EngineStats &st = *e.engine.GetStats();
    char figures[256], text[64];
    std::snprintf(figures, sizeof figures,
                  "%.1f s for %d s of media; pictures shown per second %.1f / %.1f / %.1f; %d dropped after the first "
                  "second; %d of %d spreads over 5 ms",
                  wall, slot.seconds, st.shown[0] / wall, st.shown[1] / wall, st.shown[2] / wall,
                  st.dropped_after_first_second[0] + st.dropped_after_first_second[1] +
                      st.dropped_after_first_second[2],
                  st.spread_over_5ms.load(), st.spread_samples.load());
    std::snprintf(text, sizeof text, "spread %.2f ms", st.max_clock_spread_ms.load());
    report(std::string(name) + " playback", figures, text, "< 5 ms", st.max_clock_spread_ms.load() < 5);
}

} // namespace

void review_figures(const ReviewSlot &slot) {
    // Stays null when the players cannot be created, and both functions that take it then measure
    // the engine alone. It is released before the memory and speed parts so that three more
    // players do not load the machine during them.
    std::unique_ptr<MpvTrio> mpv;
    try {
        mpv = std::make_unique<MpvTrio>(std::vector<std::string>(slot.files, slot.files + 3), slot.pane_width,
                                        slot.pane_height);
    } catch (const std::exception &e) {
        std::printf("  three mpv not measured: %s\n", e.what());
    }
    step_back_figures(slot, mpv.get());
    jump_figures(slot, mpv.get());
    mpv.reset();
    memory_figures(slot);
    speed_figures(slot, dashview::SPEED_2X, "2x");
    speed_figures(slot, dashview::SPEED_4X, "4x");
    speed_figures(slot, dashview::SPEED_16X, "16x");
}

} // namespace jektbench
