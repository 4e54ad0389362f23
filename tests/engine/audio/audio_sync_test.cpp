// Drift correction: how many samples the sound channel makes of a decoded
// frame so that its sound follows the master (video) clock.
#include "sound_channel.h"

#include "clocks.h"
#include "engine_settings.h"

#include <cmath>

namespace dashview::audio_test {
namespace {

constexpr int kMeasurementsBeforeCorrecting = 20;

class AudioDrift : public SoundChannel {
protected:
    void SetUp() override {
        SoundChannel::SetUp();
        if (HasFatalFailure())
            return;
        open_for_direct_calls();
        ChannelPlayer &p = *player;
        p.video_stream = rec.video_index();
        p.sync_type = int(SyncType::kVideoMaster);
        // Paused clocks read back exactly what is set, whatever the wall clock.
        p.paused = 1;
        core.master_channel = -1; // the channel is its own reference
    }

    // Sets the sound `diff` seconds ahead of the pictures, then asks.
    int wanted(int samples, double diff) {
        player->video_current.pts = 10.0;
        player->audio_current.pts = 10.0 + diff;
        return synchronise_audio(*player, samples);
    }

    // Measures often enough for the average to count.
    void warm_up(int samples, double diff) {
        for (int i = 0; i < kMeasurementsBeforeCorrecting; ++i)
            ASSERT_EQ(wanted(samples, diff), samples) << "measurement " << i << " is not acted on";
    }
};

struct DriftCase {
    const char *name;
    int samples;
    double diff; // s, sound ahead of the pictures
    int wanted;
};

std::ostream &operator<<(std::ostream &os, const DriftCase &c) {
    return os << c.name;
}

// At 48 kHz mono the device's buffers make 1024 * 2 * 2 / 96000 s, about
// 43 ms, of average difference tolerated.
const DriftCase kDriftCases[] = {
    {"AheadStretchedByAtMostTenPercent", 1024, 0.5, 1126}, {"BehindShortenedByAtMostTenPercent", 1024, -0.5, 921},
    {"FarBehindStillShortened", 1024, -1000.0, 921},       {"AheadWithinTheLimit", 48000, 0.05, 50400},
    {"BehindWithinTheLimit", 48000, -0.05, 45600},         {"BelowTheThresholdUntouched", 1024, 0.01, 1024},
    {"UnrelatedClocksUntouched", 1024, 20.0, 1024},
};

class AudioDriftCases : public AudioDrift, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(AudioDriftCases, CorrectsOnlyAfterEnoughMeasurements) {
    const DriftCase &c = GetParam();
    warm_up(c.samples, c.diff);
    EXPECT_EQ(wanted(c.samples, c.diff), c.wanted);
    EXPECT_EQ(wanted(c.samples, c.diff), c.wanted) << "and goes on correcting";
}

INSTANTIATE_TEST_SUITE_P(Differences, AudioDriftCases, ::testing::ValuesIn(kDriftCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioDrift, UnrelatedOrUnknownClocksRestartTheMeasurement) {
    warm_up(1024, 0.5);
    ASSERT_EQ(wanted(1024, 0.5), 1126);
    for (const double breaker : {20.0, double(NAN)}) {
        SCOPED_TRACE(breaker);
        EXPECT_EQ(wanted(1024, breaker), 1024);
        warm_up(1024, 0.5); // counted from scratch again
        EXPECT_EQ(wanted(1024, 0.5), 1126);
    }
}

TEST_F(AudioDrift, OnlyVideoMasterWithPicturesCorrects) {
    struct Case {
        const char *name;
        SyncType sync;
        bool has_video;
    };
    for (const Case &c :
         {Case{"audio master", SyncType::kAudioMaster, true}, Case{"external clock", SyncType::kExternalClock, true},
          Case{"no pictures", SyncType::kVideoMaster, false}}) {
        SCOPED_TRACE(c.name);
        player->sync_type = int(c.sync);
        player->video_stream = c.has_video ? rec.video_index() : -1;
        for (int i = 0; i <= 2 * kMeasurementsBeforeCorrecting; ++i)
            ASSERT_EQ(wanted(1024, 0.5), 1024);
    }
}

TEST_F(AudioDrift, CorrectionReachesTheDecodedSound) {
    queue_packets(0, 40);
    // Unpaused, the clocks run on the wall clock; the sound stays five
    // seconds ahead of the pictures whenever it is measured.
    player->paused = 0;
    player->video_current.drift = -5.0;
    std::vector<int> samples;
    for (int i = 0; i < 30; ++i) {
        player->audio_current.drift = 0.0; // the device's callback is stopped
        double pts = 0;
        const int size = decode_audio(*player, &pts);
        ASSERT_GT(size, 0);
        samples.push_back(size / 2);
    }
    // Block 0 may be trimmed by the encoder's priming; then, while the
    // difference is measured, the frames play as decoded; after that each is
    // stretched by a tenth (the resampler's filter shifts a sample or two).
    for (int i = 1; i < kMeasurementsBeforeCorrecting; ++i)
        EXPECT_EQ(samples[i], 1024) << "block " << i;
    for (int i = kMeasurementsBeforeCorrecting + 2; i < 30; ++i)
        EXPECT_NEAR(samples[i], 1024 * 110 / 100, 2) << "block " << i;
}

} // namespace
} // namespace dashview::audio_test
