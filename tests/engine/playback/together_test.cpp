// The channels of a slot after a jump: every channel lands on the same
// moment and they play on together, whether the demo recordings are read
// from the demo card image through the card library or from its PC copy.
#include "playback_kit.h"
#include "recording_source.h"

#include "xvfb_server.h"

#include <jekt.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 4;                     // the demo recordings
const char *const kSlot = "20240517_083020_NF"; // three channels in DRIVING

enum class Source { kFolder, kCard };
enum class Jump { kBackPlaying, kForwardPlaying, kSliderBackPlaying, kBackPaused, kForwardPaused };

// `name` becomes part of the googletest test name, so it must be unique and hold only letters,
// digits and underscores.
struct Case {
    const char *name;
    Source source;
    Jump jump;
    // Both ends are inclusive. `highest` also sets how far the slot must play on after the
    // landing.
    int64_t lowest, highest; // frames where the landing may be (key frames every second)
};

// googletest finds this by argument-dependent lookup and prints the case by its name instead of as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const Case &c) {
    return os << c.name;
}

// Channels count from 1 here while panes and path arrays count from 0: channel 2 is
// 20240517_083020_NF_C2.mp4 and sits at index 1.
std::string channel_name(int ch) {
    return std::string(kSlot) + "_C" + std::to_string(ch) + ".mp4";
}

std::array<std::string, 3> folder_paths() {
    std::array<std::string, 3> paths;
    for (int ch = 1; ch <= 3; ++ch)
        paths[size_t(ch - 1)] = std::string(DASHVIEW_DEMO_DIR) + "/recordings/DRIVING/" + channel_name(ch);
    return paths;
}

// A copy of the demo card image (opening a card may repair it), opened with
// the card library for as long as the test runs.
class DemoCard {
public:
    DemoCard() : image_(scratch_path("together-card.img")) {
        // Overwriting replaces a copy left by an earlier run, so each card starts from the
        // unchanged demo image.
        std::filesystem::copy_file(std::string(DASHVIEW_DEMO_DIR) + "/card.img", image_,
                                   std::filesystem::copy_options::overwrite_existing);
        if (CL_Marl_Start() != 0)
            throw std::runtime_error("the card library did not start");
        if (CL_Marl_Device_Open(image_.c_str(), image_.c_str(), 0, &dev_) != 0) {
            // No destructor runs for an object whose constructor throws, so the library started
            // above has to be stopped here.
            CL_Marl_Stop();
            throw std::runtime_error("the demo card image did not open");
        }
    }
    // The order matters: the device is closed while the library still runs, and the image is
    // removed once nothing has it open.
    ~DemoCard() {
        CL_Marl_Device_Close(&dev_);
        CL_Marl_Stop();
        std::filesystem::remove(image_);
    }
    // A copy would close the same device and stop the library a second time.
    DemoCard(const DemoCard &) = delete;
    DemoCard &operator=(const DemoCard &) = delete;
    // Both recordings() and paths() build on this string, so the engine's paths begin with the
    // very prefix its source was given.
    std::string source() const { return image_ + "/Brix"; }
    // The card's recordings, as the catalogue hands them to the engine; the
    // card stays this object's.
    std::shared_ptr<const dashview::FileOps> recordings() {
        // The empty deleter makes this a borrowed pointer to `dev_`: the DemoCard must outlive
        // every user of the returned source.
        return std::make_shared<dashview::RecordingSource>(std::shared_ptr<stDEV_DESC>(&dev_, [](stDEV_DESC *) {}),
                                                           source());
    }
    std::array<std::string, 3> paths() const {
        std::array<std::string, 3> paths;
        for (int ch = 1; ch <= 3; ++ch)
            paths[size_t(ch - 1)] = source() + "/DRIVING/" + channel_name(ch);
        return paths;
    }

private:
    std::string image_;
    stDEV_DESC dev_{};
};

// The frames the three panes show once they stay put.
std::array<int64_t, 3> still_frames(const Bench &bench) {
    // The start value -1 differs from any frame number and from the -2 of an unreadable pane, so
    // the first reading never counts as still. At least two equal readings are needed.
    std::array<int64_t, 3> last{-1, -1, -1}, now{};
    bool same = false;
    poll_until([&] {
        for (size_t pane = 0; pane < 3; ++pane) {
            auto f = bench.frame_on(pane);
            now[pane] = f ? f->frame : -2;
        }
        same = now == last && now[0] >= 0 && now[1] >= 0 && now[2] >= 0;
        if (!same) {
            last = now;
            // Without the pause, two quick readings could catch the same frame of a slot that is
            // still playing.
            std::this_thread::sleep_for(100ms);
        }
        return same;
    });
    EXPECT_TRUE(same) << "the panes never stayed put";
    // After a timeout this is simply the last reading, possibly with -2 in it; the failure is
    // already recorded.
    return now;
}

void expect_together(const std::array<int64_t, 3> &frames, const char *when) {
    auto [lo, hi] = std::minmax_element(frames.begin(), frames.end());
    // One frame of spread is allowed: 30, 31, 30 passes and 30, 32, 31 fails.
    EXPECT_LE(*hi - *lo, 1) << when << ": panes show frames " << frames[0] << ", " << frames[1] << ", " << frames[2];
}

// Lets the slot play until pane 0 is past `frame`, pauses it and checks that
// all three panes stopped on the same moment.
void expect_playing_together(Bench &bench, int64_t frame, const char *when) {
    ASSERT_TRUE(bench.wait_frame(0, [&](const FrameInfo &f) { return f.frame > frame; }))
        << when << ": the slot does not play on";
    ASSERT_EQ(bench.engine.Pause(), 1);
    auto frames = still_frames(bench);
    expect_together(frames, when);
    // Pane 0 was seen past `frame`, and the others may trail it by one. With `frame` 40, pane 0
    // had reached 41, so 39 is the lowest number accepted.
    for (int64_t f : frames)
        EXPECT_GT(f, frame - 2) << when << ": a pane stayed behind";
}

class Together : public ::testing::TestWithParam<Case> {};

TEST_P(Together, ChannelsLandOnOneMomentAndPlayOnTogether) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const Case &c = GetParam();
    // Declared before the bench so that it is destroyed after it: the engine is gone before the
    // card it reads from is closed.
    std::unique_ptr<DemoCard> card;
    std::array<std::string, 3> paths = folder_paths();
    if (c.source == Source::kCard) {
        card = std::make_unique<DemoCard>();
        paths = card->paths();
    }
    Bench bench;
    // The source must be in place before the slot is opened, since these paths lead into the card
    // image. Folder cases keep the engine's default source.
    if (card)
        bench.engine.SetSource(card->recordings());
    ASSERT_NO_FATAL_FAILURE(bench.open_and_play(paths));

    const bool forward = c.jump == Jump::kForwardPlaying || c.jump == Jump::kForwardPaused;
    // Both starts leave room for a jump of two seconds in a four-second recording: forward from
    // 0.5 s aims at about 2.5 s, back from 3 s at about 1 s. Frame 3 * kFps also lies above every
    // backward landing range, so pane 0's old picture cannot pass for the landing.
    const int64_t jump_from = forward ? kFps / 2 : 3 * kFps;
    ASSERT_TRUE(bench.wait_frame(0, [&](const FrameInfo &f) { return f.frame >= jump_from; }));

    switch (c.jump) {
    case Jump::kBackPlaying:
        ASSERT_EQ(bench.engine.SeekRelative(-2), 1);
        break;
    case Jump::kForwardPlaying:
        ASSERT_EQ(bench.engine.SeekRelative(2), 1);
        break;
    case Jump::kSliderBackPlaying:
        ASSERT_EQ(bench.engine.Seek(1000), 1);
        break;
    case Jump::kBackPaused:
    case Jump::kForwardPaused:
        ASSERT_EQ(bench.engine.Pause(), 1);
        // Paused jumps name an absolute time, so the target frame is known: 1000 ms is frame kFps
        // and 3000 ms is frame 3 * kFps. Their cases therefore allow just one frame either way.
        ASSERT_NO_FATAL_FAILURE(bench.seek_paused(forward ? 3000 : 1000));
        break;
    }
    const bool paused = c.jump == Jump::kBackPaused || c.jump == Jump::kForwardPaused;
    auto landed = [&](const FrameInfo &f) { return f.frame >= c.lowest && f.frame <= c.highest; };
    for (size_t pane = 0; pane < 3; ++pane) {
        auto f = bench.wait_frame(pane, landed);
        // The frame is tested again because having one does not prove it landed; the message
        // prints its number, or -1 for none.
        ASSERT_TRUE(f && landed(*f)) << "pane " << pane << " never landed; it shows " << (f ? f->frame : -1);
    }
    if (paused) {
        auto frames = still_frames(bench);
        expect_together(frames, "landed paused");
        EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
        // The paused cases must play again here, or the wait for later frames below could not
        // succeed.
        ASSERT_EQ(bench.engine.Play(), 1);
    }
    // A quarter second beyond the landing range can only be reached by playing on. For the forward
    // jumps that is 3.25 s, still short of the end at 4 s.
    expect_playing_together(bench, c.highest + kFps / 4, "after the landing");
}

// Ranges for jumps while playing are wide because the slot moves on before and after the seek, and
// a landing may fall on the key frame before the target. Forward from 0.5 s aims at 2.5 s, whose
// key frame is at 2 s, inside 1.5 s to 3 s. The slider aims at 1 s, itself a key frame, so its
// lower bound is tight.
INSTANTIATE_TEST_SUITE_P(
    Seek, Together,
    ::testing::Values(
        Case{"FolderBackWhilePlaying", Source::kFolder, Jump::kBackPlaying, 0, 2 * kFps},
        Case{"CardBackWhilePlaying", Source::kCard, Jump::kBackPlaying, 0, 2 * kFps},
        Case{"FolderForwardWhilePlaying", Source::kFolder, Jump::kForwardPlaying, kFps + kFps / 2, 3 * kFps},
        Case{"CardForwardWhilePlaying", Source::kCard, Jump::kForwardPlaying, kFps + kFps / 2, 3 * kFps},
        Case{"FolderSliderBackWhilePlaying", Source::kFolder, Jump::kSliderBackPlaying, kFps - 1, kFps + kFps / 2},
        Case{"CardSliderBackWhilePlaying", Source::kCard, Jump::kSliderBackPlaying, kFps - 1, kFps + kFps / 2},
        Case{"FolderBackPaused", Source::kFolder, Jump::kBackPaused, kFps - 1, kFps + 1},
        Case{"CardBackPaused", Source::kCard, Jump::kBackPaused, kFps - 1, kFps + 1},
        Case{"FolderForwardPaused", Source::kFolder, Jump::kForwardPaused, 3 * kFps - 1, 3 * kFps + 1},
        Case{"CardForwardPaused", Source::kCard, Jump::kForwardPaused, 3 * kFps - 1, 3 * kFps + 1}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace playback
