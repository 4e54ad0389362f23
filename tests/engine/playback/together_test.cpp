// The channels of a slot after a jump: every channel lands on the same
// moment and they play on together, whether the recordings are read from a
// card image through the card library or from a folder of the PC.
#include "playback_kit.h"

#include "recording_card.h"
#include "xvfb_server.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace playback {
namespace {

constexpr int kSeconds = 8;

enum class Source { kFolder, kCard };
enum class Jump { kBackPlaying, kForwardPlaying, kSliderBackPlaying, kBackPaused, kForwardPaused };

struct Case {
  const char *name;
  Source source;
  Jump jump;
  int64_t lowest, highest; // frames where the landing may be (key frames every second)
};

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

cardtest::Bytes file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return cardtest::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The slot's three recordings on a card image of the dashcam's layout,
// opened with the card library for as long as the test runs.
class CardSlot {
public:
  CardSlot() {
    if (CL_Marl_Start() != 0)
      throw std::runtime_error("the card library did not start");
    image_ = scratch_path("together-card.img");
    dashview_test::make_recording_card(image_);
    device_ = std::make_unique<cardtest::Device>(image_);
    if (device_->open() != 0)
      throw std::runtime_error("the card image did not open");
    for (int ch = 1; ch <= 3; ++ch) {
      const std::string name = "20240517_083020_NF_C" + std::to_string(ch) + ".mp4";
      if (cardtest::put_file(device_->desc(), "DRIVING", name, file_bytes(recording(ch, kSeconds))) <= 0)
        throw std::runtime_error("cannot put " + name + " on the card");
      paths_[size_t(ch - 1)] = source() + "/DRIVING/" + name;
    }
  }
  ~CardSlot() {
    device_->close();
    CL_Marl_Stop();
    std::remove(image_.c_str());
  }
  std::string source() const { return image_ + "/Brix"; }
  stDEV_DESC *dev() { return device_->desc(); }
  const std::array<std::string, 3> &paths() const { return paths_; }

private:
  std::string image_;
  std::unique_ptr<cardtest::Device> device_;
  std::array<std::string, 3> paths_;
};

// The frames the three panes show once they stay put.
std::array<int64_t, 3> still_frames(const Bench &bench) {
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
      std::this_thread::sleep_for(100ms);
    }
    return same;
  });
  EXPECT_TRUE(same) << "the panes never stayed put";
  return now;
}

void expect_together(const std::array<int64_t, 3> &frames, const char *when) {
  auto [lo, hi] = std::minmax_element(frames.begin(), frames.end());
  EXPECT_LE(*hi - *lo, 1) << when << ": panes show frames " << frames[0] << ", " << frames[1] << ", "
                          << frames[2];
}

// Lets the slot play until pane 0 is past `frame`, pauses it and checks that
// all three panes stopped on the same moment.
void expect_playing_together(Bench &bench, int64_t frame, const char *when) {
  ASSERT_TRUE(bench.wait_frame(0, [&](const FrameInfo &f) { return f.frame > frame; }))
      << when << ": the slot does not play on";
  ASSERT_EQ(bench.engine.Pause(), 1);
  auto frames = still_frames(bench);
  expect_together(frames, when);
  for (int64_t f : frames)
    EXPECT_GT(f, frame - 2) << when << ": a pane stayed behind";
}

class Together : public ::testing::TestWithParam<Case> {};

TEST_P(Together, ChannelsLandOnOneMomentAndPlayOnTogether) {
  DISPLAYTEST_REQUIRE_DISPLAY();
  const Case &c = GetParam();
  std::unique_ptr<CardSlot> card;
  std::array<std::string, 3> paths{recording(1, kSeconds), recording(2, kSeconds), recording(3, kSeconds)};
  if (c.source == Source::kCard) {
    card = std::make_unique<CardSlot>();
    paths = card->paths();
  }
  Bench bench;
  if (card)
    bench.engine.SetCardVolume(card->dev(), card->source());
  ASSERT_NO_FATAL_FAILURE(bench.open_and_play(paths));

  const bool forward = c.jump == Jump::kForwardPlaying || c.jump == Jump::kForwardPaused;
  const int64_t jump_from = forward ? kFps : 4 * kFps + kFps / 3;
  ASSERT_TRUE(bench.wait_frame(0, [&](const FrameInfo &f) { return f.frame >= jump_from; }));

  switch (c.jump) {
  case Jump::kBackPlaying: ASSERT_EQ(bench.engine.SeekRelative(-2), 1); break;
  case Jump::kForwardPlaying: ASSERT_EQ(bench.engine.SeekRelative(2), 1); break;
  case Jump::kSliderBackPlaying: ASSERT_EQ(bench.engine.Seek(1000), 1); break;
  case Jump::kBackPaused:
  case Jump::kForwardPaused:
    ASSERT_EQ(bench.engine.Pause(), 1);
    ASSERT_NO_FATAL_FAILURE(bench.seek_paused(forward ? 5000 : 1000));
    break;
  }
  const bool paused = c.jump == Jump::kBackPaused || c.jump == Jump::kForwardPaused;
  auto landed = [&](const FrameInfo &f) { return f.frame >= c.lowest && f.frame <= c.highest; };
  for (size_t pane = 0; pane < 3; ++pane) {
    auto f = bench.wait_frame(pane, landed);
    ASSERT_TRUE(f && landed(*f)) << "pane " << pane << " never landed; it shows "
                                 << (f ? f->frame : -1);
  }
  if (paused) {
    auto frames = still_frames(bench);
    expect_together(frames, "landed paused");
    EXPECT_EQ(bench.engine.GetState(), dashview::STATE_PAUSED);
    ASSERT_EQ(bench.engine.Play(), 1);
  }
  expect_playing_together(bench, c.highest + kFps / 2, "after the landing");
}

INSTANTIATE_TEST_SUITE_P(
    Seek, Together,
    ::testing::Values(
        Case{"FolderBackWhilePlaying", Source::kFolder, Jump::kBackPlaying, 0, 3 * kFps},
        Case{"CardBackWhilePlaying", Source::kCard, Jump::kBackPlaying, 0, 3 * kFps},
        Case{"FolderForwardWhilePlaying", Source::kFolder, Jump::kForwardPlaying, 2 * kFps, 4 * kFps},
        Case{"CardForwardWhilePlaying", Source::kCard, Jump::kForwardPlaying, 2 * kFps, 4 * kFps},
        Case{"FolderSliderBackWhilePlaying", Source::kFolder, Jump::kSliderBackPlaying, kFps - 1, 2 * kFps},
        Case{"CardSliderBackWhilePlaying", Source::kCard, Jump::kSliderBackPlaying, kFps - 1, 2 * kFps},
        Case{"FolderBackPaused", Source::kFolder, Jump::kBackPaused, kFps - 1, kFps + 1},
        Case{"CardBackPaused", Source::kCard, Jump::kBackPaused, kFps - 1, kFps + 1},
        Case{"FolderForwardPaused", Source::kFolder, Jump::kForwardPaused, 5 * kFps - 1, 5 * kFps + 1},
        Case{"CardForwardPaused", Source::kCard, Jump::kForwardPaused, 5 * kFps - 1, 5 * kFps + 1}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace playback
