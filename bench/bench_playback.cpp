// The playback engine on a three-channel slot of camera-like footage
// (1920x1080 at 13 Mbit/s + 2 x 1280x720 at 6 Mbit/s, 30 fps): CPU per
// second of playback against decoding the same files alone and against
// other players showing them, late pictures dropped, how far the channels'
// clocks drift apart, and how long a paused seek takes to put its target
// picture on screen.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_common.hpp"
#include "bench_display.hpp"
#include "bench_review.hpp"
#include "cffmpeg.h"
#include "play_window.h"
#include "private_xvfb.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace jektbench {
namespace {

constexpr int kSeconds = 15;
const char *const kFiles[3] = {"bench-camera-C1.mp4", "bench-camera-C2.mp4", "bench-camera-C3.mp4"};
constexpr int kPaneWidth = 480, kPaneHeight = 270;
const char *const kSizes[3] = {"1920x1080", "1280x720", "1280x720"};

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void make_recordings() {
    for (int ch = 0; ch < 3; ++ch) {
        if (std::filesystem::exists(kFiles[ch]))
            continue;
        std::printf("making %s (%s, %d s; once)\n", kFiles[ch], kSizes[ch], kSeconds);
        std::fflush(stdout);
        run_program({DASHVIEW_RECGEN, "file", kFiles[ch], "--channel", std::to_string(ch + 1), "--seconds",
                     std::to_string(kSeconds), "--size", kSizes[ch], "--camera"});
    }
}

// Decodes every video frame of the three files, and the sound of the first,
// as the engine must: the floor any player pays.
double decode_only_cpu() {
    double start = cpu_seconds();
    for (int ch = 0; ch < 3; ++ch) {
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, kFiles[ch], nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
            throw std::runtime_error(std::string("cannot read ") + kFiles[ch]);
        std::vector<AVCodecContext *> dec(ic->nb_streams, nullptr);
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            AVCodecParameters *par = ic->streams[i]->codecpar;
            bool wanted = par->codec_type == AVMEDIA_TYPE_VIDEO || (ch == 0 && par->codec_type == AVMEDIA_TYPE_AUDIO);
            const AVCodec *codec = wanted ? avcodec_find_decoder(par->codec_id) : nullptr;
            if (!codec)
                continue;
            dec[i] = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(dec[i], par);
            AVDictionary *opts = nullptr;
            av_dict_set(&opts, "threads", "auto", 0);
            avcodec_open2(dec[i], codec, &opts);
            av_dict_free(&opts);
        }
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        auto drain = [&](AVCodecContext *d) {
            while (avcodec_receive_frame(d, frame) >= 0)
                av_frame_unref(frame);
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (AVCodecContext *d = dec[unsigned(pkt->stream_index)]) {
                avcodec_send_packet(d, pkt);
                drain(d);
            }
            av_packet_unref(pkt);
        }
        for (AVCodecContext *d : dec)
            if (d) {
                avcodec_send_packet(d, nullptr);
                drain(d);
                avcodec_free_context(&d);
            }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avformat_close_input(&ic);
    }
    return cpu_seconds() - start;
}

struct Session {
    dashview::play::PlayWindow window{kPaneWidth, kPaneHeight};
    dashview::CFFMpeg engine;
    std::atomic<int> ended{0};

    Session() {
        if (!engine.Init())
            throw std::runtime_error("the engine could not start");
        engine.SetWindows(window.panes());
        engine.SetNotifyWindow([this](int code, int64_t) { ended += code == dashview::PLAYER_END; }, 100);
        engine.GetStats()->enabled = true;
        if (!engine.Open({kFiles[0], kFiles[1], kFiles[2]}) || !engine.Play())
            throw std::runtime_error("the slot could not be opened");
    }
    ~Session() {
        engine.Stop();
        engine.Uninit();
    }
    // Keeps the window's events flowing until `done` or the time-out.
    template <class Done> bool wait(Done done, double timeout_s) {
        Stopwatch w;
        dashview::play::PlayWindow::Handlers h;
        while (!done()) {
            if (w.seconds() > timeout_s)
                return false;
            window.pump(h, 5);
        }
        return true;
    }
};

// CPU seconds of a playback, and of the X server meanwhile.
struct PlaybackCpu {
    double player = 0, server = 0;
};

// Three copies of another player, one per file, side by side in panes the
// engine's size, to their end; nullopt-like zero when it is not installed.
PlaybackCpu peer_cpu(const std::string &name, pid_t server) {
    std::vector<pid_t> pids;
    double server0 = process_cpu(server);
    for (int ch = 0; ch < 3; ++ch) {
        std::string left = std::to_string(ch * kPaneWidth), audio = ch == 0 ? "" : "no";
        std::vector<std::string> argv;
        if (name == "ffplay") {
            argv = {"ffplay",    "-hide_banner",
                    "-loglevel", "quiet",
                    "-nostats",  "-autoexit",
                    "-x",        std::to_string(kPaneWidth),
                    "-y",        std::to_string(kPaneHeight),
                    "-left",     left,
                    "-top",      "0"};
            if (ch > 0)
                argv.push_back("-an");
        } else {
            argv = {"mpv",
                    "--no-config",
                    "--really-quiet",
                    "--no-terminal",
                    "--vo=x11",
                    "--hwdec=no",
                    "--geometry=" + std::to_string(kPaneWidth) + "x" + std::to_string(kPaneHeight) + "+" + left + "+0"};
            // Without a sound device mpv fails; the null one still decodes.
            argv.push_back(ch == 0 ? "--ao=null" : "--no-audio");
        }
        argv.push_back(std::filesystem::absolute(kFiles[ch]).string());
        pids.push_back(start_program(argv, {"SDL_VIDEODRIVER=x11"}));
    }
    PlaybackCpu cpu;
    Stopwatch w;
    bool failed = false;
    for (pid_t pid : pids) {
        int status = 0;
        rusage u{};
        while (wait4(pid, &status, WNOHANG, &u) == 0) {
            if (w.seconds() > kSeconds * 8)
                kill(pid, SIGKILL);
            usleep(20000);
        }
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        cpu.player +=
            double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    if (failed)
        throw std::runtime_error(name + " did not play the files");
    cpu.server = process_cpu(server) - server0;
    return cpu;
}

bool installed(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = std::min(dirs.find(':', at), dirs.size());
        if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

void peer_figures(const PlaybackCpu &ours, double decode_cpu, pid_t server) {
    for (const char *peer : {"ffplay", "mpv"}) {
        if (!installed(peer)) {
            report(std::string("against three ") + peer, "not installed", "-", "below", false);
            continue;
        }
        PlaybackCpu theirs = peer_cpu(peer, server);
        char figures[256];
        std::snprintf(figures, sizeof figures,
                      "%s %.2f CPU s (%.2fx decoding alone) + display server %.2f s; engine %.2f + %.2f s", peer,
                      theirs.player, theirs.player / decode_cpu, theirs.server, ours.player, ours.server);
        double ratio = ours.player / theirs.player;
        report(std::string("against three ") + peer, figures, std::to_string(ratio).substr(0, 4) + "x", "< 1.0x",
               ratio < 1.0);
    }
}

// With `driver`, the engine draws with that SDL renderer instead of the one
// it would choose.
PlaybackCpu playback_figures(double decode_cpu, pid_t server, const char *driver = nullptr) {
    if (driver)
        setenv("SDL_RENDER_DRIVER", driver, 1);
    else
        unsetenv("SDL_RENDER_DRIVER");
    double cpu0 = cpu_seconds(), xvfb0 = process_cpu(server);
    Session s;
    if (!s.wait([&] { return s.ended.load() > 0; }, kSeconds * 8))
        throw std::runtime_error("the slot did not end");
    double cpu = cpu_seconds() - cpu0, xvfb = process_cpu(server) - xvfb0;
    const dashview::EngineStats &st = *s.engine.GetStats();
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  "playback %.2f CPU s + display server %.2f s, decoding alone %.2f CPU s, %d s of media", cpu, xvfb,
                  decode_cpu, kSeconds);
    const std::string with = driver ? std::string(" (") + driver + " renderer)" : "";
    if (decode_cpu > 0) // not measured with --sync
        report("playback CPU" + with, figures, std::to_string(cpu / decode_cpu).substr(0, 4) + "x", "<= 1.2x",
               cpu / decode_cpu <= 1.2);
    int late = 0, shown = 0, dropped = 0;
    for (int ch = 0; ch < 3; ++ch) {
        late += st.dropped_after_first_second[ch];
        dropped += st.dropped[ch];
        shown += st.shown[ch];
    }
    report("dropped pictures" + with, std::to_string(shown) + " shown, " + std::to_string(dropped) + " dropped in all",
           std::to_string(late) + " after the first second", "0", late == 0);
    double spread = st.max_clock_spread_ms.load();
    char text[64];
    std::snprintf(text, sizeof text, "%.2f ms", spread);
    char spread_figures[160];
    std::snprintf(spread_figures, sizeof spread_figures,
                  "largest difference between playing channels' clocks; %d of %d measurements over "
                  "5 ms, %d over a frame",
                  st.spread_over_5ms.load(), st.spread_samples.load(), st.spread_over_a_frame.load());
    report("channel clock spread" + with, spread_figures, text, "< 5 ms", spread < 5);
    unsetenv("SDL_RENDER_DRIVER");
    return {cpu, xvfb};
}

// How many pictures of the front file lie between the key frame before
// `target_ms` and the target: a paused seek must decode them all before it
// can show the target.
int pictures_past_key_frame(int target_ms) {
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, kFiles[0], nullptr, nullptr) < 0)
        return -1;
    int past = -1;
    const int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket *pkt = av_packet_alloc();
    while (video >= 0 && pkt && av_read_frame(in, pkt) >= 0) {
        const bool ours = pkt->stream_index == video;
        const double ms = ours ? double(pkt->pts) * av_q2d(in->streams[video]->time_base) * 1000 : 0;
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        av_packet_unref(pkt);
        if (!ours)
            continue;
        if (ms > target_ms + 1)
            break;
        past = key ? 0 : past + 1;
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return past;
}

void seek_figures() {
    Session s;
    if (!s.wait([&] { return s.engine.GetPhase() != dashview::PHASE_STARTING; }, 20))
        throw std::runtime_error("the slot did not start");
    std::vector<double> ms;
    for (int target : {2500, 7300, 11100, 4200, 13800, 9900, 12400}) {
        dashview::EngineStats &st = *s.engine.GetStats();
        st.last_landing_ms = 0;
        st.landings = 0;
        if (s.engine.GetState() == dashview::STATE_PAUSED)
            s.engine.Play();
        s.engine.SeekPaused(target);
        if (!s.wait([&] { return st.landings.load() >= 3; }, 10))
            throw std::runtime_error("a seek did not land on every channel");
        ms.push_back(st.last_landing_ms.load());
        std::printf("  seek to %.1f s, %d pictures past its key frame: %.1f ms\n", target / 1000.0,
                    pictures_past_key_frame(target), ms.back());
    }
    std::sort(ms.begin(), ms.end());
    char figures[128], text[64];
    std::snprintf(figures, sizeof figures, "%zu paused seeks, median %.1f ms", ms.size(), ms[ms.size() / 2]);
    std::snprintf(text, sizeof text, "slowest %.1f ms", ms.back());
    report("seek to target on screen", figures, text, "< 100 ms", ms.back() < 100);
}

// The same slot in H.265, as most cameras sold today record it: files of
// the same names made once in bench-hevc/, so every figure is taken as for
// H.264 above.
void hevc_figures(pid_t server) {
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::create_directories("bench-hevc");
    std::filesystem::current_path("bench-hevc");
    for (int ch = 0; ch < 3; ++ch) {
        if (std::filesystem::exists(kFiles[ch]))
            continue;
        std::printf("making bench-hevc/%s (H.265, %s, %d s; once)\n", kFiles[ch], kSizes[ch], kSeconds);
        std::fflush(stdout);
        run_program({DASHVIEW_RECGEN, "file", kFiles[ch], "--channel", std::to_string(ch + 1), "--seconds",
                     std::to_string(kSeconds), "--size", kSizes[ch], "--camera", "--codec", "hevc"});
    }
    std::printf("\nH.265 slot (1920x1080 + 2 x 1280x720, camera-like):\n");
    const double decode = decode_only_cpu();
    const PlaybackCpu ours = playback_figures(decode, server);
    peer_figures(ours, decode, server);
    std::filesystem::current_path(back);
}

} // namespace
} // namespace jektbench

int main(int argc, char **argv) {
    // --renderers: also play with each of SDL's OpenGL and software renderers.
    // --sync: only the clock spread and the paused seeks, for quick rounds;
    // --seek: only the paused seeks.
    const std::string mode = argc > 1 ? argv[1] : "";
    // --hevc: only the H.265 slot's playback figures.
    static bool renderers = mode == "--renderers", sync_only = mode == "--sync", seek_only = mode == "--seek";
    static bool hevc_only = mode == "--hevc";
    // --review: only stepping back, paused jumps, the pictures kept and fast speeds.
    static bool review_only = mode == "--review";
    return jektbench::bench_main("bench_playback", [] {
        jektbench::warn_if_instrumented();
        // A display of the user's when DISPLAY is set, else a private one.
        xvfb::XvfbServer display({1600, 900, std::getenv("DISPLAY") != nullptr});
        std::string why;
        if (!display.start(&why))
            throw std::runtime_error("no X server: " + why);
        if (hevc_only) {
            jektbench::hevc_figures(display.pid());
            return 0;
        }
        jektbench::make_recordings();
        const jektbench::ReviewSlot review{jektbench::kFiles, jektbench::kPaneWidth, jektbench::kPaneHeight,
                                           jektbench::kSeconds};
        if (review_only) {
            jektbench::review_figures(review);
            return 0;
        }
        if (sync_only || seek_only) {
            if (sync_only)
                jektbench::playback_figures(0, display.pid());
            jektbench::seek_figures();
            return 0;
        }
        double decode = jektbench::decode_only_cpu();
        jektbench::PlaybackCpu ours = jektbench::playback_figures(decode, display.pid());
        jektbench::peer_figures(ours, decode, display.pid());
        if (renderers)
            for (const char *driver : {"opengl", "software"})
                jektbench::playback_figures(decode, display.pid(), driver);
        jektbench::seek_figures();
        jektbench::hevc_figures(display.pid());
        jektbench::review_figures(review);
        return 0;
    });
}
