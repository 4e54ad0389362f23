// What is heard: nothing at half speed, and the volume the user set.
#include "playback_kit.h"

#include "encoders.hpp"
#include "xvfb_server.h"

#include <thread>

namespace playback {
namespace {

TEST(Sound, HalfSpeedIsSlowerAndSilent) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench(Sound::kToFile);
    bench.engine.SetSpeed(1);
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({recording(1, 4), "", ""}));
    auto first = bench.reports.next_position();
    const auto from = Clock::now();
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(2s);
    auto last = bench.reports.next_position();
    const double wall_ms = double(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
    ASSERT_TRUE(last);
    EXPECT_GT(*last, *first) << "the position stood still";
    // Only an upper bound: a busy machine can make it slower still.
    EXPECT_LE(double(*last - *first), 0.75 * wall_ms) << "media moved as fast as the clock";
    bench.engine.Stop(); // completes the sound file

    const auto samples = read_samples(bench.sound_file());
    EXPECT_GT(samples.size(), size_t(recgen::kAudioRate / 2)) << "the device hardly ran";
    EXPECT_TRUE(sounding(samples).empty()) << "sound at half speed";
}

// The sound of a whole 3 s recording played at `volume`.
std::vector<int16_t> played_at(int volume) {
    Bench bench(Sound::kToFile);
    bench.engine.SetVolume(volume);
    bench.open_and_play({recording(1, 3), "", ""});
    EXPECT_TRUE(bench.reports.wait_end());
    bench.engine.Stop();
    return sounding(read_samples(bench.sound_file()));
}

TEST(Sound, HalfTheVolumeHalvesTheLevel) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const auto full = played_at(100);
    ASSERT_FALSE(HasFailure());
    const auto half = played_at(50);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(full.size(), size_t(recgen::kAudioRate));
    ASSERT_GT(half.size(), size_t(recgen::kAudioRate));
    EXPECT_NEAR(middle_rms(half) / middle_rms(full), 0.5, 0.1);
}

} // namespace
} // namespace playback
