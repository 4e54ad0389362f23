// The engine's process-wide settings. The values are compiled in and never
// parsed from anywhere; the main program does not change them. Each field is
// named after the setting's short option name. Only the loop count and the
// infinite-buffer switch change at run time, from the read threads.
#pragma once

#include "media_clock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace dashview {

class EngineSettings {
public:
    EngineSettings() = default;
    // Another loop count, for exercising the countdown.
    explicit EngineSettings(int loop_count) : loop_(loop_count) {}
    EngineSettings(const EngineSettings &) = delete;
    EngineSettings &operator=(const EngineSettings &) = delete;

    // Stream selection and input.
    const bool vn = false;             // video disable
    const int vst = -1;                // wanted video stream, -1 = best
    const int ast = -1;                // wanted audio stream, -1 = best
    const std::optional<int64_t> ss{}; // start position, microseconds
    const std::optional<int64_t> t{};  // play duration, microseconds
    const bool nodisp = false;         // time pictures without drawing them
    const std::string f{};             // forced input format; empty = probe
    const bool genpts = false;         // demuxer generate-PTS flag
    const bool autoexit = false;       // end a channel at the end of its input

    // Decoder settings.
    const int bug = 1; // workaround flags
    const bool fast = false;
    const int drp = -1; // -1 best effort, 1 packet pts, 0 packet dts
    const int lowres = 0;
    const int skiploop = 0;
    const int skipframe = 0;
    const int skipidct = 0;
    const int idct = 0; // auto
    const int ec = 3;   // error concealment
    // Forced decoders per stream kind; empty = chosen by codec id.
    const std::string vcodec{};
    const std::string acodec{};
    const std::string scodec{};
    const std::map<std::string, std::string> codec_opts{};
    const std::map<std::string, std::string> format_opts{};

    // Timing and display.
    const SyncType sync = SyncType::kVideoMaster;
    const int framedrop = 1;
    const int rdftspeed = 20; // ms, refresh period without video
    const int showmode = -1;  // auto; each player picks its own

    // "loop": number of plays of each input; 1 = no looping, 0 = forever.
    int loop() const { return loop_.load(); }
    // Called by a read thread at the end of its input: whether to play it
    // again, counting the loop setting down when it is a finite count.
    bool loop_again();

    // "infbuf": -1 auto, 1 = the demuxer ignores the queue limits.
    int infbuf() const { return infbuf_.load(); }
    // The first real-time input turns the infinite buffer on for the process.
    void switch_infbuf_on() { infbuf_.store(1); }

    // Whether the refresh drops late pictures for a player.
    bool drops_late_frames(bool has_audio) const { return framedrop > 0 || (framedrop < 0 && has_audio); }

private:
    std::atomic<int> loop_{1};
    std::atomic<int> infbuf_{-1};
};

} // namespace dashview
