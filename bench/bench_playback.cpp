// The playback engine on a three-channel slot (1920x1080 + 2 x 1280x720,
// 30 fps): CPU per second of playback against decoding the same files
// alone, late pictures dropped, how far the channels' clocks drift apart,
// and how long a paused seek takes to put its target picture on screen.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench_common.hpp"
#include "bench_display.hpp"
#include "cffmpeg.h"
#include "play_window.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace jektbench {
namespace {

constexpr int kSeconds = 20;
const char *const kFiles[3] = {"bench-play-C1.mp4", "bench-play-C2.mp4", "bench-play-C3.mp4"};
const char *const kSizes[3] = {"1920x1080", "1280x720", "1280x720"};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void make_recordings() {
  for (int ch = 0; ch < 3; ++ch) {
    if (std::filesystem::exists(kFiles[ch]))
      continue;
    std::printf("making %s (%s, %d s; once)\n", kFiles[ch], kSizes[ch], kSeconds);
    std::fflush(stdout);
    run_program({DASHVIEW_RECGEN, "file", kFiles[ch], "--channel", std::to_string(ch + 1),
                 "--seconds", std::to_string(kSeconds), "--size", kSizes[ch]});
  }
}

// Decodes every video frame of the three files, and the sound of the first,
// as the engine must: the floor any player pays.
double decode_only_cpu() {
  double start = cpu_seconds();
  for (int ch = 0; ch < 3; ++ch) {
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, kFiles[ch], nullptr, nullptr) < 0 ||
        avformat_find_stream_info(ic, nullptr) < 0)
      throw std::runtime_error(std::string("cannot read ") + kFiles[ch]);
    std::vector<AVCodecContext *> dec(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      AVCodecParameters *par = ic->streams[i]->codecpar;
      bool wanted = par->codec_type == AVMEDIA_TYPE_VIDEO ||
                    (ch == 0 && par->codec_type == AVMEDIA_TYPE_AUDIO);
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
  dashview::play::PlayWindow window{480, 270};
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

void playback_figures(double decode_cpu) {
  double cpu0 = cpu_seconds(), xvfb0 = display_server_cpu();
  Session s;
  if (!s.wait([&] { return s.ended.load() > 0; }, kSeconds * 3))
    throw std::runtime_error("the slot did not end");
  double cpu = cpu_seconds() - cpu0, xvfb = display_server_cpu() - xvfb0;
  const dashview::EngineStats &st = *s.engine.GetStats();
  char figures[256];
  std::snprintf(figures, sizeof figures,
                "playback %.2f CPU s + display server %.2f s, decoding alone %.2f CPU s, %d s of media",
                cpu, xvfb, decode_cpu, kSeconds);
  report("playback CPU", figures, std::to_string(cpu / decode_cpu).substr(0, 4) + "x",
         "<= 1.2x", cpu / decode_cpu <= 1.2);
  int late = 0, shown = 0, dropped = 0;
  for (int ch = 0; ch < 3; ++ch) {
    late += st.dropped_after_first_second[ch];
    dropped += st.dropped[ch];
    shown += st.shown[ch];
  }
  report("dropped pictures",
         std::to_string(shown) + " shown, " + std::to_string(dropped) + " dropped in all",
         std::to_string(late) + " after the first second", "0", late == 0);
  double spread = st.max_clock_spread_ms.load();
  char text[64];
  std::snprintf(text, sizeof text, "%.2f ms", spread);
  char spread_figures[160];
  std::snprintf(spread_figures, sizeof spread_figures,
                "largest difference between playing channels' clocks; %d of %d measurements over "
                "5 ms, %d over a frame",
                st.spread_over_5ms.load(), st.spread_samples.load(), st.spread_over_a_frame.load());
  report("channel clock spread", spread_figures, text, "< 5 ms", spread < 5);
}

void seek_figures() {
  Session s;
  if (!s.wait([&] { return s.engine.GetPhase() != dashview::PHASE_STARTING; }, 20))
    throw std::runtime_error("the slot did not start");
  std::vector<double> ms;
  for (int target : {2500, 7300, 11100, 4200, 15800, 9900, 13400}) {
    dashview::EngineStats &st = *s.engine.GetStats();
    st.last_landing_ms = 0;
    st.landings = 0;
    if (s.engine.GetState() == dashview::STATE_PAUSED)
      s.engine.Play();
    s.engine.SeekPaused(target);
    if (!s.wait([&] { return st.landings.load() >= 3; }, 10))
      throw std::runtime_error("a seek did not land on every channel");
    ms.push_back(st.last_landing_ms.load());
  }
  std::sort(ms.begin(), ms.end());
  char figures[128], text[64];
  std::snprintf(figures, sizeof figures, "%zu paused seeks, median %.1f ms", ms.size(), ms[ms.size() / 2]);
  std::snprintf(text, sizeof text, "slowest %.1f ms", ms.back());
  report("seek to target on screen", figures, text, "< 100 ms", ms.back() < 100);
}

} // namespace
} // namespace jektbench

int main() {
  return jektbench::bench_main("bench_playback", [] {
    jektbench::warn_if_instrumented();
    jektbench::DisplayServer display;
    jektbench::make_recordings();
    double decode = jektbench::decode_only_cpu();
    jektbench::playback_figures(decode);
    jektbench::seek_figures();
    return 0;
  });
}
