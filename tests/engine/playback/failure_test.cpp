// Channel files that cannot be played: each ends its own channel only, and a
// slot where every channel fails does not open, says why, and neither reports
// nor hangs.
#include "playback_kit.h"

#include "xvfb_server.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 3;

enum class Damage { kMissing, kEmpty, kTruncated, kOverwritten };

const char *name(Damage d) {
    switch (d) {
    case Damage::kMissing:
        return "Missing";
    case Damage::kEmpty:
        return "Empty";
    case Damage::kTruncated:
        return "Truncated";
    case Damage::kOverwritten:
        return "Overwritten";
    }
    return "?";
}

// A file of channel `channel` damaged so; its path.
std::string damaged(Damage d, int channel) {
    const std::string path = scratch_path(std::string(name(d)) + "_C" + std::to_string(channel) + ".mp4");
    if (d == Damage::kMissing)
        return path;
    std::ifstream in(recording(channel, kSeconds), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d == Damage::kEmpty)
        bytes.clear();
    else if (d == Damage::kTruncated)
        bytes.resize(bytes.size() / 2);
    else // a third of the middle garbled, the index at the end intact
        std::fill(bytes.begin() + long(bytes.size() / 3), bytes.begin() + long(bytes.size() * 2 / 3), '\x5a');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

struct BadChannel {
    Damage damage;
    int channel; // 0..2
};

std::ostream &operator<<(std::ostream &os, const BadChannel &b) {
    return os << name(b.damage) << " file in channel " << b.channel;
}

class BadFile : public ::testing::TestWithParam<BadChannel> {};

TEST_P(BadFile, EndsItsChannelOnlyWhileTheOthersPlayToTheEnd) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const BadChannel bad = GetParam();
    std::array<std::string, 3> paths;
    for (int ch = 0; ch < 3; ++ch)
        paths[size_t(ch)] = ch == bad.channel ? damaged(bad.damage, ch + 1) : recording(ch + 1, kSeconds);
    Bench bench;
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(paths));
    ASSERT_TRUE(bench.reports.wait_end()) << "the slot never ended";
    EXPECT_EQ(bench.reports.ends(), 1u);
    EXPECT_EQ(bench.reports.positions().back(), bench.engine.GetDuration());
    EXPECT_NEAR(double(bench.engine.GetDuration()), kSeconds * 1000.0, 100);
    for (size_t pane = 0; pane < 3; ++pane) {
        if (int(pane) == bad.channel)
            continue;
        auto f = bench.wait_frame_number(pane, kSeconds * kFps - 1);
        EXPECT_TRUE(f && f->frame == kSeconds * kFps - 1) << "pane " << pane << " did not reach its end";
    }
    if (bad.damage != Damage::kOverwritten) { // that one still opens
        EXPECT_EQ(bench.engine.GetChannelDuration(bad.channel), 0);
        EXPECT_LT(displaytest::mean_luma(bench.grab(size_t(bad.channel)), {0, 0, kWidth, kHeight}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile,
                         ::testing::Values(BadChannel{Damage::kMissing, 0}, BadChannel{Damage::kEmpty, 1},
                                           BadChannel{Damage::kTruncated, 2}, BadChannel{Damage::kOverwritten, 1}),
                         [](const auto &info) {
                             return std::string(name(info.param.damage)) + "InChannel" +
                                    std::to_string(info.param.channel);
                         });

TEST(BadFile, ASlotOfNothingButBadFilesDoesNotOpenSaysWhyAndTheNextOnePlays) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    Bench bench;
    const struct {
        const char *what;
        std::array<std::string, 3> paths;
        int failure;
    } cases[] = {
        {"missing and empty",
         {damaged(Damage::kMissing, 1), damaged(Damage::kEmpty, 2), ""},
         dashview::CFFMpeg::OPEN_FAILED},
        // A recording cut off before its index is what a power cut leaves.
        {"with a cut one",
         {damaged(Damage::kMissing, 1), damaged(Damage::kEmpty, 2), damaged(Damage::kTruncated, 3)},
         dashview::CFFMpeg::OPEN_UNFINISHED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bench.engine.Open(c.paths), 0);
        EXPECT_EQ(bench.engine.GetOpenFailure(), c.failure);
        EXPECT_EQ(bench.engine.GetState(), dashview::STATE_STOPPED);
        EXPECT_EQ(bench.engine.Play(), 0);
        EXPECT_TRUE(bench.reports.all().empty());
    }
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play({recording(1, kSeconds), "", ""}));
    EXPECT_EQ(bench.engine.GetOpenFailure(), dashview::CFFMpeg::OPEN_OK);
    EXPECT_TRUE(bench.wait_frame(0, [](const FrameInfo &f) { return f.frame > 0; }));
    EXPECT_TRUE(bench.reports.wait_end());
}

} // namespace
} // namespace playback
