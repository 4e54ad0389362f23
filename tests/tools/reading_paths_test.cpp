// Every program that only looks at a card leaves the card's bytes as they
// were: listing, copying out, checking, telemetry and playback of the demo
// card, whose newest recording was never closed (a power cut), so an open
// that repaired would change it. Also with the image made read-only.
#include "loop_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cardtest::run;

std::string sha256(const std::string &path) {
    auto [status, out] = run({"sha256sum", path});
    EXPECT_EQ(status, 0) << path;
    return out.substr(0, 64);
}

// The card paths of the first recording `jekt ls` marks "(not committed)"
// and of the first one it does not.
std::pair<std::string, std::string> recordings(const std::string &image) {
    auto [status, out] = run({JEKT_CLI_PATH, "ls", image});
    std::istringstream lines(out);
    std::string line, folder, never_closed, closed;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == ':') {
            folder = line.substr(0, line.size() - 1);
            continue;
        }
        std::istringstream words(line);
        std::string size, name;
        words >> size >> name;
        std::string &slot = line.find("(not committed)") != std::string::npos ? never_closed : closed;
        if (slot.empty() && name.find(".mp4") != std::string::npos)
            slot = "/" + folder + "/" + name;
    }
    return {never_closed, closed};
}

class ReadingPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound card on test machines
        const std::string demo = std::string(DASHVIEW_DEMO_DIR) + "/card.img";
        if (!fs::exists(demo))
            GTEST_SKIP() << "no demo card at " << demo << " (build the recgen_demo target)";
        char pattern[] = "/tmp/reading-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        image_ = (dir_ / "card.img").string();
        ASSERT_EQ(run({"cp", "--sparse=always", demo, image_}).first, 0);
        std::tie(recording_, closed_) = recordings(image_);
        ASSERT_FALSE(recording_.empty()) << "the demo card has no never-closed recording";
        ASSERT_FALSE(closed_.empty());
        if (GetParam()) {
            ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
        }
    }
    void TearDown() override {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string image_, recording_, closed_;
};

TEST_P(ReadingPaths, LeaveTheCardAsItWas) {
    // The never-closed recording cannot be played or read for telemetry as
    // it is (it has no index), but opening it is what would repair it.
    const std::string never_closed = image_ + "/Brix" + recording_, closed = image_ + "/Brix" + closed_;
    struct Case {
        const char *what;
        std::vector<std::string> argv;
        std::vector<int> statuses; // accepted exit statuses
    };
    const Case cases[] = {
        {"jekt info", {JEKT_CLI_PATH, "info", image_}, {0}},
        {"jekt ls", {JEKT_CLI_PATH, "ls", image_}, {0}},
        {"jekt get (backup)", {JEKT_CLI_PATH, "get", image_, recording_, (dir_ / "copy.mp4").string()}, {0}},
        {"jekt fsck", {JEKT_CLI_PATH, "fsck", image_}, {0, 1}}, // the power cut is a finding
        {"dashview-telemetry", {DASHVIEW_TELEMETRY_PATH, closed, "--csv"}, {0}},
        {"dashview-telemetry, never closed", {DASHVIEW_TELEMETRY_PATH, never_closed, "--csv"}, {0, 1}},
        // Every recording of the card is read, the never-closed one too.
        {"dashview-telemetry --trips", {DASHVIEW_TELEMETRY_PATH, "--trips", image_}, {0}},
        {"dashview-telemetry --incidents", {DASHVIEW_TELEMETRY_PATH, "--incidents", image_}, {0}},
        // The display and sound libraries it loads keep memory to the end.
        {"dashview-play",
         {"env", "ASAN_OPTIONS=detect_leaks=0", DASHVIEW_PLAY_PATH, "--play-for", "2", "--quiet", closed},
         {0}},
        {"dashview-play, never closed",
         {"env", "ASAN_OPTIONS=detect_leaks=0", DASHVIEW_PLAY_PATH, "--play-for", "2", "--quiet", never_closed},
         {0, 1}},
    };
    const std::string before = sha256(image_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto [status, out] = run(c.argv);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
            << "exit status " << status << "\n"
            << out;
        EXPECT_EQ(sha256(image_), before);
    }
    // The copy holds the recording with its recovered, whole-cluster size.
    EXPECT_EQ(fs::file_size(dir_ / "copy.mp4") % 131072, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, ReadingPaths, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "ReadOnlyImage" : "WritableImage"); });

} // namespace

namespace {

// `jekt repair` writes what reading only works out in memory, and refuses a
// card it cannot write rather than claim repairs that never reached it.
TEST(Repair, CommitsTheNeverClosedRecordingAndRefusesAWriteProtectedCard) {
    const std::string demo = std::string(DASHVIEW_DEMO_DIR) + "/card.img";
    if (!fs::exists(demo))
        GTEST_SKIP() << "no demo card at " << demo << " (build the recgen_demo target)";
    char pattern[] = "/tmp/jekt-repair-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string image = (dir / "card.img").string(), copy = (dir / "copy.mp4").string();
    ASSERT_EQ(run({"cp", "--sparse=always", demo, image}).first, 0);
    const auto [never_closed, closed] = recordings(image);
    ASSERT_FALSE(never_closed.empty());
    ASSERT_EQ(run({JEKT_CLI_PATH, "get", image, never_closed, copy}).first, 0);
    const std::string recovered = std::to_string(fs::file_size(copy));
    const std::string before = sha256(image);

    if (geteuid() == 0) {
        cardtest::LoopDevice loop(image, true);
        if (!loop.path().empty()) {
            auto [status, out] = run({JEKT_CLI_PATH, "repair", loop.path()});
            EXPECT_EQ(status, 2) << out;
            EXPECT_EQ(out.find("committed /"), std::string::npos) << out;
            EXPECT_EQ(sha256(image), before);
        }
    }

    auto [status, out] = run({JEKT_CLI_PATH, "repair", image});
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("before: 1 finding"), std::string::npos) << out;
    EXPECT_NE(out.find("committed " + never_closed + " with " + recovered + " bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("after: clean"), std::string::npos) << out;
    EXPECT_NE(sha256(image), before);
    EXPECT_EQ(recordings(image).first, "") << "nothing is left uncommitted";
    fs::remove_all(dir);
}

} // namespace
