// What the playback tests share: generated recordings, the notifications
// the engine sends, and a bench of host window plus engine that plays a
// slot into real X11 panes and reads back what they show.
#pragma once

#include <gtest/gtest.h> // before any Xlib header, whose macros break gtest

#include "frame_reader.h"
#include "rgb_image.h"
#include "x11_panes.h"

#include <cffmpeg.h>

#include "encoders.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace playback {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using displaytest::FrameInfo;
using displaytest::PixelRect;
using displaytest::RgbImage;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 30;
// Bounds that only keep a broken engine from hanging the test.
constexpr auto kLong = 20s;
constexpr auto kShort = 5s;

// A recording of `channel` (1..3) lasting `seconds`, written once per
// test program into a scratch folder removed at exit. Its pictures are
// numbered from `first_frame`, as when it goes on from another recording.
const std::string &recording(int channel, int seconds, int64_t first_frame = 0,
                             recgen::VideoCodec codec = recgen::VideoCodec::H264);
// A path for a file of the test's own inside the scratch folder.
std::string scratch_path(const std::string &name);

struct Report {
    int code;
    int64_t value;
};

// The notifications, queued as the engine thread delivers them.
class Reports {
public:
    dashview::CFFMpeg::Notify callback();
    std::vector<Report> all() const;
    std::vector<int64_t> positions() const;
    size_t ends() const;
    // Waits until `done` holds for what arrived; false on time-out.
    bool wait(const std::function<bool(const std::vector<Report> &)> &done, Clock::duration timeout = kLong) const;
    bool wait_end(Clock::duration timeout = kLong) const;
    // Waits for a position report after those seen so far; its value.
    std::optional<int64_t> next_position(Clock::duration timeout = kShort) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
};

enum class Sound { kNone, kToFile };

// Panes side by side, each sized like the recordings.
std::vector<PixelRect> panes_in_a_row(int count = 3);

// A host window with its panes and an engine drawing into them. The sound
// goes to the dummy device or, with Sound::kToFile, into sound_file().
class Bench {
public:
    explicit Bench(Sound sound = Sound::kNone, std::vector<PixelRect> panes = panes_in_a_row(), int width = 3 * kWidth,
                   int height = kHeight);
    ~Bench();

    // Opens the slot, plays it and waits until commands are taken.
    void open_and_play(const std::array<std::string, 3> &paths);
    // The same for a trip of recordings played as one.
    void open_trip_and_play(const std::vector<std::array<std::string, 3>> &slots);
    bool wait_running() const;
    // Seeks to `ms` and pauses there, as the main window does it.
    void seek_paused(int ms);

    RgbImage grab(size_t pane) const { return host.grab(pane); }
    std::optional<FrameInfo> frame_on(size_t pane) const;
    // Polls the pane until `done` holds for what it shows; the last reading.
    std::optional<FrameInfo> wait_frame(size_t pane, const std::function<bool(const FrameInfo &)> &done,
                                        Clock::duration timeout = kLong) const;
    std::optional<FrameInfo> wait_frame_number(size_t pane, int64_t frame) const {
        return wait_frame(pane, [frame](const FrameInfo &f) { return f.frame == frame; });
    }
    const std::string &sound_file() const { return sound_file_; }

    // Declared in this order so the engine lets go of the panes first.
    displaytest::HostWindow host;
    Reports reports;
    dashview::CFFMpeg engine;

private:
    std::string sound_file_;
};

// Sampled sound as the disk audio driver wrote it (signed 16-bit, mono).
std::vector<int16_t> read_samples(const std::string &path);
// The sounding part: between the first and the last non-zero sample.
std::vector<int16_t> sounding(const std::vector<int16_t> &samples);
// Frequency from the rising zero crossings of a tone sampled at `rate`.
double tone_frequency(const std::vector<int16_t> &samples, int rate);
// Root mean square of the middle half of the samples.
double middle_rms(const std::vector<int16_t> &samples);

// Frame `index` of the recording as FFmpeg decodes it, in RGB. With
// `as_full_range` the planes are taken as full range, as a capture keeps them.
RgbImage decoded_frame(const std::string &path, int64_t index, bool as_full_range);

double mean_abs_luma_difference(const RgbImage &a, const RgbImage &b);

// Waits until `done` holds, polling; false on time-out.
bool poll_until(const std::function<bool()> &done, Clock::duration timeout = kLong);

} // namespace playback
