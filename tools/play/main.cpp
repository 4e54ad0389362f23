// dashview-play: plays one to three channel files of a recording through the
// playback engine into three panes of one window. For trying the engine by
// hand, and, with its options, for scripts and benchmarks.
#include "channel_check.h"
#include "play_options.h"
#include "play_window.h"
#include "step_script.h"

#include <cffmpeg.h>
#include <engine_stats.h>
#include <jpeg_capture.h>
#include <source_open.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

using namespace dashview;
using namespace dashview::play;

namespace {

using Clock = std::chrono::steady_clock;

// Reports come on the engine thread; the main loop takes them from here.
class Reports {
public:
    void push(int code, int64_t value) {
        std::lock_guard lock(m_);
        q_.emplace_back(code, value);
    }
    bool pop(int *code, int64_t *value) {
        std::lock_guard lock(m_);
        if (q_.empty())
            return false;
        std::tie(*code, *value) = q_.front();
        q_.pop_front();
        return true;
    }

private:
    std::mutex m_;
    std::deque<std::pair<int, int64_t>> q_;
};

void toggle_all(CFFMpeg &e, int (CFFMpeg::*set)(int, int), int (CFFMpeg::*get)(int) const) {
    for (int ch = 0; ch < 3; ++ch)
        (e.*set)(ch, !(e.*get)(ch));
}

void on_key(CFFMpeg &e, std::string_view key, bool *quit, int *captures) {
    const bool paused = e.GetState() == STATE_PAUSED;
    if (key == "space")
        paused ? e.Play() : e.Pause();
    else if (key == "Left" || key == "Right") {
        int offset = key == "Left" ? -2 : 2;
        // Paused, no Play first: resumed on the last picture, the recording
        // would end before the jump is made.
        if (paused)
            e.SeekRelativePaused(offset);
        else
            e.SeekRelative(offset);
    } else if (key == "s")
        e.StepFrame();
    else if (key == "f")
        toggle_all(e, &CFFMpeg::SetFlip, &CFFMpeg::GetFlip);
    else if (key == "m")
        toggle_all(e, &CFFMpeg::SetMirror, &CFFMpeg::GetMirror);
    else if (key == "c")
        e.Capture("dashview-capture-" + std::to_string(++*captures));
    else if (key == "plus" || key == "equal" || key == "KP_Add")
        e.SetSpeed(2);
    else if (key == "minus" || key == "KP_Subtract")
        e.SetSpeed(1);
    else if (key == "q" || key == "Escape")
        *quit = true;
}

// The captured files appear at the channels' next refresh.
void wait_for_captures(const PlayOptions &o) {
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (int ch = 0; ch < 3; ++ch) {
        if (o.files[size_t(ch)].empty())
            continue;
        std::string name = capture_file_name(*o.capture, ch);
        while (!std::filesystem::exists(name) && Clock::now() < deadline)
            SDL_Delay(10);
    }
    SDL_Delay(100); // the last file may still be being written
}

// Late pictures the engine skipped to keep time: a user judging footage
// should know when some were never shown.
void print_dropped(const EngineStats &s) {
    int dropped = 0, late = 0;
    for (int ch = 0; ch < 3; ++ch) {
        dropped += s.dropped[ch].load();
        late += s.dropped_after_first_second[ch].load();
    }
    std::printf("dropped %d pictures (%d after the first second)\n", dropped, late);
    std::fflush(stdout);
}

const std::string &first_file(const PlayOptions &o) {
    for (const std::string &f : o.files)
        if (!f.empty())
            return f;
    return o.files[0];
}

// Leaves out the channels that cannot be played, each reported in a line;
// false when none is left.
bool keep_playable(PlayOptions &o, const FileOps &ops) {
    bool any = false;
    for (size_t ch = 0; ch < o.files.size(); ++ch) {
        if (o.files[ch].empty())
            continue;
        const std::string why = ChannelProblem(o.files[ch], ops);
        if (why.empty()) {
            any = true;
            continue;
        }
        std::fprintf(stderr, "dashview-play: channel %zu: %s: %s\n", ch + 1, o.files[ch].c_str(), why.c_str());
        o.files[ch].clear();
    }
    return any;
}

int run(PlayOptions o) {
    // A card path (IMAGE-OR-DEVICE/Brix/FOLDER/NAME) opens that card for the
    // whole run; every channel of a slot lies on the same card.
    auto source = telemetry_tool::OpenRecordingSource(first_file(o));
    if (!keep_playable(o, *source)) {
        std::fprintf(stderr, "dashview-play: no channel can be played\n");
        return 1;
    }
    PlayWindow window(o.pane_width, o.pane_height);
    CFFMpeg engine;
    if (!engine.Init())
        throw std::runtime_error("the playback engine could not start (SDL)");
    Reports reports;
    engine.GetStats()->enabled = true; // for the dropped pictures' line
    engine.SetWindows(window.panes());
    engine.SetNotifyWindow([&](int code, int64_t v) { reports.push(code, v); }, 100);
    engine.SetVolume(o.volume);
    engine.SetBrightness(o.brightness);
    engine.SetSpeed(speed_mode_of_rate(o.speed));
    engine.SetSource(source);
    if (!engine.Open(o.files) || !engine.Play())
        throw std::runtime_error("the recording could not be opened");

    bool quit = false, read_failed = false, seek_pending = o.seek_ms.has_value();
    int captures = 0;
    std::optional<StepScript> script;
    const auto start = Clock::now();
    PlayWindow::Handlers h;
    h.key = [&](const char *key) { on_key(engine, key, &quit, &captures); };
    h.resized = [&] { engine.HostResized(); };
    h.exposed = [&](int pane) { engine.HostExposed(pane); };
    h.closed = [&] { quit = true; };
    while (!quit) {
        window.pump(h, 20);
        int code;
        int64_t value;
        while (reports.pop(&code, &value)) {
            if (code == PLAYER_READ_FAILED) {
                // The slot cannot go on (a card pulled out): said on stderr, as errors are.
                std::fprintf(stderr, "reading the recording failed: %s\n", std::strerror(int(value)));
                quit = read_failed = true;
            } else if (!o.quiet) {
                std::printf(code == PLAYER_END ? "end\n" : "position %lld\n", static_cast<long long>(value));
            }
        }
        std::fflush(stdout);
        if (seek_pending && engine.GetPhase() != PHASE_STARTING) {
            seek_pending = false;
            o.paused_seek ? engine.SeekPaused(*o.seek_ms) : engine.Seek(*o.seek_ms);
            if (o.steps)
                script.emplace(*o.steps);
        }
        // Scripted steps end the run with the last one shown.
        if (script && !script->turn(engine, stdout))
            quit = true;
        if (o.play_for_s && std::chrono::duration<double>(Clock::now() - start).count() >= *o.play_for_s)
            quit = true;
    }
    if (o.capture && engine.Capture(*o.capture))
        wait_for_captures(o);
    engine.Stop();
    print_dropped(*engine.GetStats());
    engine.Uninit();
    return read_failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        PlayOptions options = parse_play_options(argc, argv);
        if (options.help)
            return std::fputs(play_usage(), stdout), 0;
        return run(std::move(options));
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "dashview-play: %s\n%s", e.what(), play_usage());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dashview-play: %s\n", e.what());
        return 1;
    }
}
