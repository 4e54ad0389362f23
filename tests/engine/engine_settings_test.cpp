#include "engine_settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace dashview {
namespace {

TEST(EngineSettingsTest, CompiledInValues) {
    const EngineSettings s;
    EXPECT_FALSE(s.vn);
    EXPECT_EQ(s.vst, -1);
    EXPECT_EQ(s.ast, -1);
    EXPECT_FALSE(s.ss.has_value());
    EXPECT_FALSE(s.t.has_value());
    EXPECT_FALSE(s.nodisp);
    EXPECT_TRUE(s.f.empty());
    EXPECT_EQ(s.bug, 1);
    EXPECT_FALSE(s.fast);
    EXPECT_FALSE(s.genpts);
    EXPECT_EQ(s.drp, -1);
    EXPECT_EQ(s.lowres, 0);
    EXPECT_EQ(s.skiploop, 0);
    EXPECT_EQ(s.skipframe, 0);
    EXPECT_EQ(s.skipidct, 0);
    EXPECT_EQ(s.idct, 0);
    EXPECT_EQ(s.ec, 3);
    EXPECT_EQ(s.sync, SyncType::kVideoMaster);
    EXPECT_EQ(static_cast<int>(s.sync), 1);
    EXPECT_FALSE(s.autoexit);
    EXPECT_EQ(s.loop(), 1);
    EXPECT_EQ(s.framedrop, 1);
    EXPECT_EQ(s.infbuf(), -1);
    EXPECT_EQ(s.rdftspeed, 20);
    EXPECT_EQ(s.showmode, -1);
    EXPECT_TRUE(s.vcodec.empty() && s.acodec.empty() && s.scodec.empty());
    EXPECT_TRUE(s.codec_opts.empty());
    EXPECT_TRUE(s.format_opts.empty());
}

TEST(EngineSettingsTest, LateFramesAreDroppedWithOrWithoutSound) {
    const EngineSettings s;
    EXPECT_TRUE(s.drops_late_frames(true));
    EXPECT_TRUE(s.drops_late_frames(false));
}

// Whether a read thread plays its input again at each end, for a loop count.
struct LoopCase {
    int loop;
    std::vector<bool> again; // answers at successive ends of the input
};
void PrintTo(const LoopCase &c, std::ostream *os) {
    *os << "loop " << c.loop;
}

class EngineSettingsLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(EngineSettingsLoopTest, CountsDown) {
    EngineSettings s(GetParam().loop);
    int end = 0;
    for (bool expected : GetParam().again)
        EXPECT_EQ(s.loop_again(), expected) << "end of input #" << ++end;
}

INSTANTIATE_TEST_SUITE_P(Counts, EngineSettingsLoopTest,
                         ::testing::Values(LoopCase{1, {false, false}},            // the default: play once
                                           LoopCase{2, {true, false, false}},      // two plays
                                           LoopCase{3, {true, true, false}},       // three plays
                                           LoopCase{0, {true, true, true, true}}), // forever
                         [](const auto &info) { return "Loop" + std::to_string(info.param.loop); });

TEST(EngineSettingsTest, FirstRealTimeInputSwitchesInfiniteBufferOn) {
    EngineSettings s;
    s.switch_infbuf_on();
    EXPECT_EQ(s.infbuf(), 1);
}

} // namespace
} // namespace dashview
