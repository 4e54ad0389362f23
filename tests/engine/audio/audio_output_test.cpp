// What the sound channel plays through a real SDL device (the disk driver,
// which writes the samples to a file), and how the device is opened.
#include "audio_fallback.h"
#include "sound_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace dashview::audio_test {
namespace {

// Plays queued packets through a device that writes to a file, compares that file sample by sample
// with a reference decode, and checks how the device is opened, refused and closed. A playback
// case sets the player first, opens the stream, queues packets, waits until enough samples are
// written and closes before it compares. The opening tests call open_audio() directly and so have
// to release the layout and the device themselves. The sound queued must outlast the samples
// compared: about 1.3 s against 48000 samples, one second.
constexpr size_t kPackets = 60; // about 1.3 s of sound
constexpr size_t kHeardSamples = 48000;

// What the file should hold against the reference decode: the same samples, half their value, or
// zeros.
enum class Heard { kSame, kHalf, kSilence };

struct PlayCase {
    const char *name;
    int volume; // mixer scale
    // Stretches the playing time, so 2.0 is half speed; at that speed silence is expected whatever
    // the volume.
    double speed_factor;
    int muted;
    int paused;
    Heard heard;
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const PlayCase &c) {
    return os << c.name;
}

const PlayCase kPlayCases[] = {
    {"FullVolume", SDL_MIX_MAXVOLUME, 1.0, 0, 0, Heard::kSame},
    {"HalfVolume", SDL_MIX_MAXVOLUME / 2, 1.0, 0, 0, Heard::kHalf},
    {"HalfSpeedFullVolume", SDL_MIX_MAXVOLUME, 2.0, 0, 0, Heard::kSilence},
    {"HalfSpeedHalfVolume", SDL_MIX_MAXVOLUME / 2, 2.0, 0, 0, Heard::kSilence},
    {"Muted", SDL_MIX_MAXVOLUME, 1.0, 1, 0, Heard::kSilence},
    {"Paused", SDL_MIX_MAXVOLUME, 1.0, 0, 1, Heard::kSilence},
};

// May run while the device is still writing: half a sample at the end is dropped by the division,
// and a file not there yet gives an empty list.
std::vector<int16_t> read_samples(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// SDL plays silence while the device is still paused, before the sound
// starts: whole device buffers of zeros.
std::vector<int16_t> without_leading_silence(std::vector<int16_t> samples) {
    // One device buffer of 1024 mono samples. Cutting whole buffers keeps zeros that belong to the
    // sound: after 2100 zeros 2048 go and 52 stay, so index 0 still lines up with the reference.
    constexpr size_t kDeviceSamples = 1024;
    size_t start = 0;
    while (start + kDeviceSamples <= samples.size() &&
           std::all_of(samples.begin() + start, samples.begin() + start + kDeviceSamples,
                       [](int16_t s) { return s == 0; }))
        start += kDeviceSamples;
    samples.erase(samples.begin(), samples.begin() + start);
    return samples;
}

class AudioPlayback : public SoundChannel, public ::testing::WithParamInterface<PlayCase> {
protected:
    const char *audio_driver() const override { return "disk"; }

    // Waits until the device has written `count` samples, after its leading
    // silence when sound is expected. The timeout only keeps a broken build
    // from hanging.
    bool wait_for_samples(size_t count, bool sound) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            std::vector<int16_t> heard = read_samples(disk_file());
            // Trimmed before counting, or leading silence would pass for sound and the file could
            // be too short once it is cut for the comparison.
            if (sound)
                heard = without_leading_silence(std::move(heard));
            if (heard.size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_P(AudioPlayback, DevicePlaysTheDecodedSound) {
    const PlayCase &c = GetParam();
    ChannelPlayer &p = *player;
    // Set before the stream is opened, so that no buffer is played under other settings.
    p.audio_volume = c.volume;
    p.muted = c.muted;
    p.paused = c.paused;
    core.speed_factor = c.speed_factor;
    ASSERT_EQ(open_audio_stream(p), 0);
    // The counts and the silence trimming below take one sample per frame, so they hold for mono
    // only.
    ASSERT_EQ(p.audio.target.channels, 1) << "the recording's mono sound, as it is";
    queue_packets(0, kPackets);
    const int queued = p.audioq.packet_count();

    const bool sound = c.heard != Heard::kSilence;
    ASSERT_TRUE(wait_for_samples(kHeardSamples, sound));
    // Read before the close, so that it shows what playing did to the queue and not what closing
    // did.
    const int left = p.audioq.packet_count();
    close_audio_stream(p);

    std::vector<int16_t> heard = read_samples(disk_file());
    if (sound)
        heard = without_leading_silence(std::move(heard));
    const std::vector<int16_t> reference = joined(rec.reference_sound(kPackets));
    ASSERT_GE(heard.size(), kHeardSamples);
    ASSERT_GE(reference.size(), kHeardSamples);
    size_t loud = 0, mismatches = 0;
    for (size_t i = 0; i < kHeardSamples; ++i) {
        // Half of a reference sample of 1001 is 500 in whole numbers, and 499 to 501 pass, which
        // leaves room for the mixer's rounding. The other cases must match exactly.
        const int want = c.heard == Heard::kSame ? reference[i] : c.heard == Heard::kHalf ? reference[i] / 2 : 0;
        loud += std::abs(reference[i]) > 1000;
        mismatches += std::abs(heard[i] - want) > (c.heard == Heard::kHalf ? 1 : 0);
    }
    // Over 12000 reference samples must exceed 1000; with a near silent recording the silent cases
    // would pass without proving anything.
    ASSERT_GT(loud, kHeardSamples / 4) << "the recording's tone is audible";
    // One count for the whole second, rather than a failure for each wrong sample.
    EXPECT_EQ(mismatches, 0u);

    if (c.paused) {
        EXPECT_EQ(left, queued) << "paused, the sound keeps its place";
        EXPECT_EQ(p.audio.clock, 0.0);
    } else {
        // Decoding and the audio clock go on whether or not the sound is heard.
        const double heard_seconds = double(kHeardSamples) / 48000;
        // At least one second was written, so the decoding clock has reached 1.0. The playing
        // clock must be past 0.5 but behind the decoding clock, since decoded sound is still
        // waiting to be heard.
        EXPECT_GE(p.audio.clock, heard_seconds);
        EXPECT_GT(p.audio_current.pts.load(), heard_seconds / 2);
        EXPECT_LT(p.audio_current.pts.load(), p.audio.clock);
    }
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Settings, AudioPlayback, ::testing::ValuesIn(kPlayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Opening the device through the dummy driver.
class AudioOpen : public SoundChannel {
protected:
    // The variable belongs to the whole process and would change the channel count in later tests.
    // Clearing it here also covers a test that stopped at an ASSERT.
    void TearDown() override {
        unsetenv("SDL_AUDIO_CHANNELS");
        SoundChannel::TearDown();
    }
};

TEST_F(AudioOpen, TargetFollowsTheDecoderOrTheChannelOverride) {
    struct Case {
        const char *channels_env; // null: unset
        int channels;
        uint64_t layout; // 0: any with that many channels
    };
    for (const Case &c : {Case{nullptr, 1, AV_CH_LAYOUT_MONO}, Case{"2", 2, AV_CH_LAYOUT_STEREO}, Case{"6", 6, 0}}) {
        SCOPED_TRACE(c.channels_env ? c.channels_env : "no override");
        if (c.channels_env)
            setenv("SDL_AUDIO_CHANNELS", c.channels_env, 1);
        else
            unsetenv("SDL_AUDIO_CHANNELS");
        AudioParams target;
        // The decoder's layout is mono in each turn; a count other than 1 can therefore come only
        // from the variable.
        const int size = open_audio(*player, &player->audio_dec->ch_layout, 48000, &target);
        ASSERT_GT(size, 0);
        // The size is in bytes: 2048 for mono, 4096 for stereo and 12288 for six channels.
        EXPECT_EQ(size, 1024 * 2 * c.channels) << "1024 sample frames of 16 bits";
        EXPECT_EQ(target.fmt, AV_SAMPLE_FMT_S16);
        EXPECT_EQ(target.freq, 48000);
        EXPECT_EQ(target.channels, c.channels);
        EXPECT_EQ(target.layout.order, AV_CHANNEL_ORDER_NATIVE);
        EXPECT_EQ(target.layout.nb_channels, c.channels);
        if (c.layout) {
            EXPECT_EQ(target.layout.u.mask, c.layout);
        }
        EXPECT_EQ(target.frame_size, 2 * c.channels);
        EXPECT_EQ(target.bytes_per_sec, 48000 * 2 * c.channels);
        // Must happen in each turn: SDL_OpenAudio() refuses a second open while a device is still
        // open, so the next case would fail.
        av_channel_layout_uninit(&target.layout);
        SDL_CloseAudio();
    }
}

TEST_F(AudioOpen, RefusesWhatNoDeviceCanPlay) {
    struct Case {
        const char *name;
        bool with_layout;
        int rate;
    };
    for (const Case &c :
         {Case{"no rate", true, 0}, Case{"negative rate", true, -8000}, Case{"no channels", false, 48000}}) {
        SCOPED_TRACE(c.name);
        AudioParams target;
        // A null layout stands for a decoder without channels.
        EXPECT_EQ(open_audio(*player, c.with_layout ? &player->audio_dec->ch_layout : nullptr, c.rate, &target), -1);
    }
    // Nothing was left open: a valid request still gets the device.
    AudioParams target;
    EXPECT_GT(open_audio(*player, &player->audio_dec->ch_layout, 48000, &target), 0);
    av_channel_layout_uninit(&target.layout);
    SDL_CloseAudio();
}

TEST_F(AudioOpen, CloseIsSafeWhenNothingWasOpened) {
    // Twice, because the first close must leave a state that the second can handle as well.
    close_audio_stream(*player);
    close_audio_stream(*player);
    EXPECT_TRUE(player->audioq.aborted());
}

TEST_F(AudioOpen, StreamStartsTheQueueWithTheFlushMarker) {
    player->paused = 1; // the callback then leaves the queue alone
    ASSERT_EQ(open_audio_stream(*player), 0);
    EXPECT_FALSE(player->audioq.aborted());
    // Stops the callback, so that this test is the only reader of the queue from here on.
    SDL_PauseAudio(1);
    PacketPtr first(av_packet_alloc());
    ASSERT_EQ(player->audioq.get(first.get()), 1);
    EXPECT_TRUE(FlushMarker::is(first.get()));
}

TEST(AudioFallback, RefusedCountsFallBackToFewerChannels) {
    std::vector<int> tried;
    // Follows the whole chain as repeated refusals would: 5 leads to 6, then 4, 2, 1, and 0 ends
    // it because nothing is left to try.
    for (int c = next_channel_count(5); c != 0; c = next_channel_count(c))
        tried.push_back(c);
    EXPECT_EQ(tried, (std::vector<int>{6, 4, 2, 1}));

    struct Case {
        int refused, next;
    };
    // Odd counts such as 3 and 7 go to 6 first, even when that is more than was refused, and
    // counts above 7 are treated alike.
    for (const Case &c : {Case{1, 0}, Case{3, 6}, Case{7, 6}, Case{8, 6}, Case{64, 6}})
        EXPECT_EQ(next_channel_count(c.refused), c.next) << c.refused << " channels refused";
}

} // namespace
} // namespace dashview::audio_test
