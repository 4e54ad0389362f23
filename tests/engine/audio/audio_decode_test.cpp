// Decoding the sound channel's packets: the flush marker after a seek and the
// empty packet at the end of the input.
#include "sound_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dashview::audio_test {
namespace {

constexpr int kRun = 6;     // packets per run; a few AAC frames
constexpr int kJumpTo = 20; // where a seek lands, well past the first run

// A run of packets, then maybe `between`, then a run from the seek target.
std::vector<int> run_and_jump(std::vector<int> between) {
    std::vector<int> steps = packet_run(0, kRun);
    steps.insert(steps.end(), between.begin(), between.end());
    const std::vector<int> after = packet_run(kJumpTo, kRun);
    steps.insert(steps.end(), after.begin(), after.end());
    return steps;
}

class AudioDecode : public SoundChannel {
protected:
    void SetUp() override {
        SoundChannel::SetUp();
        if (HasFatalFailure())
            return;
        open_for_direct_calls();
    }

    struct Output {
        std::vector<int16_t> samples;
        double pts = 0;
    };

    // The next decoded block, as the callback would play it.
    Output decode_next() {
        Output out;
        const int size = decode_audio(*player, &out.pts);
        EXPECT_GT(size, 0);
        if (size > 0) {
            const auto *s = reinterpret_cast<const int16_t *>(player->audio.buffer);
            out.samples.assign(s, s + size / 2);
        }
        return out;
    }

    std::vector<Output> decode_blocks(size_t count) {
        std::vector<Output> out;
        for (size_t i = 0; i < count && !HasFailure(); ++i)
            out.push_back(decode_next());
        return out;
    }

    static void expect_same(const std::vector<Output> &got, const SampleBlocks &want, const char *what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].samples, want[i]) << what << ", block " << i;
    }
};

TEST_F(AudioDecode, FlushMarkerRestartsTheDecoderAfterAJump) {
    const size_t before = rec.reference_sound(kRun).size();
    const SampleBlocks want = rec.reference_sound(run_and_jump({Recording::kFlush}));
    ASSERT_GT(want.size(), before);
    queue_packets(0, kRun);
    queue_flush_marker();
    queue_packets(kJumpTo, kRun);

    const auto got = decode_blocks(want.size());
    expect_same(got, want, "run, flush marker, run from the jump");
    ASSERT_GT(got.size(), before);
    const AVPacket *landing = rec.audio_packets()[kJumpTo].get();
    EXPECT_DOUBLE_EQ(got[before].pts, landing->pts * av_q2d(rec.audio_stream()->time_base))
        << "the clock follows the jump";
}

TEST_F(AudioDecode, WithoutTheMarkerAJumpDecodesDifferently) {
    // Guards the tests of the marker: the decoder's memory of the packets
    // before the jump must show in the output, or a missing reset would go
    // unnoticed.
    const size_t before = rec.reference_sound(kRun).size();
    const SampleBlocks flushed = rec.reference_sound(run_and_jump({Recording::kFlush}));
    queue_packets(0, kRun);
    queue_packets(kJumpTo, kRun);
    const auto got = decode_blocks(before + 1);
    ASSERT_EQ(got.size(), before + 1);
    const std::vector<int16_t> &landed = got[before].samples, &clean = flushed[before];
    ASSERT_EQ(landed.size(), clean.size());
    int largest = 0;
    for (size_t i = 0; i < clean.size(); ++i)
        largest = std::max(largest, std::abs(landed[i] - clean[i]));
    EXPECT_GT(largest, 1000);
}

TEST_F(AudioDecode, EndOfInputDrainsAndTheDecoderWaitsForTheMarker) {
    const SampleBlocks want = rec.reference_sound(run_and_jump({Recording::kEndOfInput, Recording::kFlush}));
    queue_packets(0, kRun);
    queue_end_of_input();
    queue_packets(kRun, 2); // after the end: ignored until the marker
    queue_end_of_input();   // a second end is no error
    queue_flush_marker();
    queue_packets(kJumpTo, kRun);

    // Had the packets between the end and the marker been decoded, their
    // sound would come before the run from the jump.
    expect_same(decode_blocks(want.size()), want, "run, end, marker, run from the jump");

    // Nothing is left: an aborted queue ends the wait instead of blocking.
    player->audioq.abort();
    double pts = 0;
    EXPECT_LT(decode_audio(*player, &pts), 0);
}

TEST_F(AudioDecode, PausedOrClosingDecodesNothing) {
    struct Case {
        const char *name;
        int paused, abort_request;
    };
    for (const Case &c : {Case{"paused", 1, 0}, Case{"closing", 0, 1}}) {
        SCOPED_TRACE(c.name);
        queue_packets(0, 1);
        const int queued = player->audioq.packet_count();
        player->paused = c.paused;
        player->abort_request = c.abort_request;
        double pts = 0;
        EXPECT_LT(decode_audio(*player, &pts), 0);
        EXPECT_EQ(player->audioq.packet_count(), queued) << "nothing taken off the queue";
        player->paused = 0;
        player->abort_request = 0;
    }
}

TEST_F(AudioDecode, ClockAdvancesByTheDecodedDuration) {
    const SampleBlocks fresh = rec.reference_sound(kRun);
    queue_packets(0, kRun);
    const auto blocks = decode_blocks(fresh.size());
    ASSERT_GE(blocks.size(), 3u);
    // Samples per second of the blocks as played.
    const double rate = double(rec.audio_stream()->codecpar->sample_rate) * player->audio.target.channels;
    // The first block may be trimmed by the encoder's priming; the later ones
    // each start where the one before ends.
    for (size_t i = 2; i < blocks.size(); ++i)
        EXPECT_NEAR(blocks[i].pts - blocks[i - 1].pts, blocks[i - 1].samples.size() / rate, 1e-9) << "block " << i;
    EXPECT_NEAR(player->audio.clock, blocks.back().pts + blocks.back().samples.size() / rate, 1e-9);
}

} // namespace
} // namespace dashview::audio_test
