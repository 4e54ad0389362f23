/*
 * Writes the recordings the playback tests play, runs an engine against real panes and turns what
 * comes back into values a test can compare. A bench picks the SDL sound driver, starts the
 * engine, hands it the panes and a callback, and stops it again when destroyed. Reports arrive
 * through that callback into a list guarded by a mutex, which tests copy or wait on; pictures are
 * read by grabbing a pane repeatedly. The sound helpers work afterwards on the raw file the disk
 * driver leaves. Recordings and sound files share one scratch folder.
 */
#include "playback_kit.h"

#include "encoders.hpp"
#include "recording.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

#include <dlfcn.h>
#include <stdlib.h>

namespace playback {
namespace {

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        // mkdtemp overwrites the X's in place, so it needs this writable string, and the path is
        // taken from it only after success.
        std::string pattern = (std::filesystem::temp_directory_path() / "dashview-playback-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchDir() {
        // The overload taking an error code is used because an exception leaving a destructor
        // would end the program.
        std::error_code ignored;
        // PLAYBACK_KEEP=1 keeps the recordings and sound files to look at.
        if (!std::getenv("PLAYBACK_KEEP"))
            std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path &scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

} // namespace

// The lock is held while the file is written, so a second caller asking for the same recording
// waits until it is complete. The returned reference stays valid as more are added, because map
// entries do not move.
const std::string &recording(int channel, int seconds, int64_t first_frame, recgen::VideoCodec codec) {
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int64_t, recgen::VideoCodec>, std::string> made;
    std::lock_guard lock(mutex);
    auto [it, fresh] = made.try_emplace({channel, seconds, first_frame, codec});
    if (fresh) {
        // The file name carries the parts of the key so that entries do not overwrite each other:
        // channel 2, 4 seconds, from picture 120 in HEVC gives rec4s_from120_h265_C2.mp4.
        const std::string from = first_frame ? "_from" + std::to_string(first_frame) : "";
        const std::string h265 = codec == recgen::VideoCodec::Hevc ? "_h265" : "";
        it->second =
            scratch_path("rec" + std::to_string(seconds) + "s" + from + h265 + "_C" + std::to_string(channel) + ".mp4");
        recgen::RecordingOptions options;
        options.channel = channel;
        options.width = kWidth;
        options.height = kHeight;
        options.fps = {kFps, 1};
        options.seconds = seconds;
        options.seed = uint32_t(channel);
        options.first_frame = first_frame;
        options.codec = codec;
        recgen::write_recording(it->second, options);
    }
    return it->second;
}

std::string scratch_path(const std::string &name) {
    return (scratch_dir() / name).string();
}

// The callback holds a bare pointer to this object, which must outlive the engine's use of it. In
// Bench, reports is declared before engine and so is destroyed after it.
dashview::CFFMpeg::Notify Reports::callback() {
    return [this](int code, int64_t value) {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back({code, value});
        }
        changed_.notify_all();
    };
}

std::vector<Report> Reports::all() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<int64_t> Reports::positions() const {
    std::vector<int64_t> out;
    for (const Report &r : all())
        if (r.code == dashview::PLAYER_POSITION)
            out.push_back(r.value);
    return out;
}

size_t Reports::ends() const {
    auto list = all();
    return size_t(
        std::count_if(list.begin(), list.end(), [](const Report &r) { return r.code == dashview::PLAYER_END; }));
}

// `done` runs with mutex_ held, so it must look only at the list it is given: calling all(),
// positions() or ends() from it would deadlock. Reports that arrived before the call count too.
bool Reports::wait(const std::function<bool(const std::vector<Report> &)> &done, Clock::duration timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(reports_); });
}

bool Reports::wait_end(Clock::duration timeout) const {
    return wait(
        [](const std::vector<Report> &list) {
            return std::any_of(list.begin(), list.end(),
                               [](const Report &r) { return r.code == dashview::PLAYER_END; });
        },
        timeout);
}

std::optional<int64_t> Reports::next_position(Clock::duration timeout) const {
    // The list only grows, so its length marks the place to search from. A position arriving
    // between this line and the wait is still found.
    size_t seen = all().size();
    std::optional<int64_t> found;
    wait(
        [&](const std::vector<Report> &list) {
            for (size_t i = seen; i < list.size(); ++i)
                if (list[i].code == dashview::PLAYER_POSITION) {
                    found = list[i].value;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::vector<PixelRect> panes_in_a_row(int count) {
    std::vector<PixelRect> panes;
    for (int i = 0; i < count; ++i)
        panes.push_back({i * kWidth, 0, kWidth, kHeight});
    return panes;
}

Bench::Bench(Sound sound, std::vector<PixelRect> panes, int width, int height) : host(width, height, panes) {
    // The drivers are chosen when the engine starts SDL, so set them first.
    if (sound == Sound::kToFile) {
        // Numbered so that a second bench in the same process does not write over the first one's
        // sound.
        static int files = 0;
        sound_file_ = scratch_path("sound" + std::to_string(++files) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound_file_.c_str(), 1);
    } else {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (!engine.Init())
        throw std::runtime_error("the engine did not start");
    // With fewer than three panes the remaining handles stay 0.
    std::array<uintptr_t, 3> windows{};
    for (size_t i = 0; i < windows.size() && i < host.pane_count(); ++i)
        windows[i] = host.pane(i);
    engine.SetWindows(windows);
    engine.SetNotifyWindow(reports.callback(), 100);
}

Bench::~Bench() {
    engine.Stop();
    engine.Uninit();
}

// A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void Bench::open_and_play(const std::array<std::string, 3> &paths) {
    ASSERT_EQ(engine.Open(paths), 1);
    ASSERT_EQ(engine.Play(), 1);
    ASSERT_TRUE(wait_running()) << "the slot never left its start";
}

void Bench::open_trip_and_play(const std::vector<std::array<std::string, 3>> &slots) {
    ASSERT_EQ(engine.OpenTrip(slots), 1);
    ASSERT_EQ(engine.Play(), 1);
    ASSERT_TRUE(wait_running()) << "the trip never left its start";
}

bool Bench::wait_running() const {
    return poll_until([&] { return engine.GetPhase() != dashview::PHASE_STARTING; });
}

void Bench::seek_paused(int ms) {
    engine.Play(); // refused when already playing, which is fine
    ASSERT_EQ(engine.SeekPaused(ms), 1);
}

std::optional<FrameInfo> Bench::frame_on(size_t pane) const {
    RgbImage img = grab(pane);
    return displaytest::read_frame(img, {0, 0, img.width, img.height}, kWidth, kHeight);
}

// After a time-out the result is still the last picture read, so a value alone does not prove that
// `done` held; panes_after compares the frame again for this reason.
std::optional<FrameInfo> Bench::wait_frame(size_t pane, const std::function<bool(const FrameInfo &)> &done,
                                           Clock::duration timeout) const {
    std::optional<FrameInfo> last;
    poll_until(
        [&] {
            last = frame_on(pane);
            return last && done(*last);
        },
        timeout);
    return last;
}

std::vector<int16_t> read_samples(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char *>(samples.data()));
    return samples;
}

std::vector<int16_t> sounding(const std::vector<int16_t> &samples) {
    auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    // Silence must return here: `last.base()` would be the beginning and `first` the end, a
    // reversed range. Otherwise base() points just past the last non-zero sample, so 0 0 5 0 7 0
    // gives 5 0 7.
    if (first == samples.end())
        return {};
    return {first, last.base()};
}

double tone_frequency(const std::vector<int16_t> &samples, int rate) {
    std::vector<double> periods;
    size_t previous = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // 0 means no crossing yet, which is unambiguous because the loop starts at 1. The
            // first crossing only sets the starting point, so fewer than two give a frequency of
            // 0.
            if (previous)
                periods.push_back(double(i - previous));
            previous = i;
        }
    if (periods.empty())
        return 0;
    // Gaps (a late device buffer) make odd periods: average those near the median.
    std::vector<double> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int count = 0;
    // Periods 20, 20, 20 and 500 have median 20, so only those between 10 and 30 count; at rate
    // 8000 that is 8000 * 3 / 60 = 400. The median itself passes, so the sum is not zero.
    for (double p : periods)
        if (p > median / 2 && p < median * 1.5) {
            sum += p;
            ++count;
        }
    return rate * count / sum;
}

double middle_rms(const std::vector<int16_t> &samples) {
    // Leaves out a quarter at each end, so a ragged start or finish does not weigh in: 1000
    // samples use 250 up to 749.
    size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

bool poll_until(const std::function<bool()> &done, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once and again after the
    // last sleep.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace playback

namespace {

// SDL unloads the GL driver when it quits; blocks the driver keeps for the
// process would then be reported by the leak checker with nameless stacks
// that no suppression can match. Kept loaded, they carry the driver's name.
const bool gl_driver_kept = [] {
    // RTLD_NODELETE keeps a library mapped even after it is closed. A library that is not found is
    // passed over, since the result is not looked at.
    for (const char *lib : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

} // namespace
