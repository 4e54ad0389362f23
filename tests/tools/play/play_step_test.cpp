// dashview-play --step: from a paused landing, single pictures back or
// forward, each picture's time printed so that a script can follow them.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_and_read.h"
#include "recording.hpp"
#include "xvfb_server.h"

namespace {

// Turns printed milliseconds into picture numbers. The recordings below set no rate of their own,
// so this must agree with the rate recgen writes by default.
constexpr int kFps = 30;

using playtest::run_and_read;

// The picture numbers of the "landed" and "step" lines, in order.
std::vector<int64_t> pictures_told(const std::string &out) {
    std::vector<int64_t> frames;
    std::istringstream lines(out);
    std::string word;
    long long ms = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        // A line counts only if a whole number follows its first word; other output is passed
        // over. Pictures are 33.3 ms apart but times are whole milliseconds, hence the rounding:
        // 2467 ms gives 74.01, which is picture 74.
        if (in >> word >> ms && (word == "landed" || word == "step"))
            frames.push_back(std::llround(double(ms) * kFps / 1000));
    }
    return frames;
}

struct Steps {
    const char *what;
    int seek_ms;
    int steps;
    int64_t first; // the picture landed on
};

TEST(PlayStep, EveryStepIsTheNextPictureInItsDirection) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    std::string dir = (std::filesystem::temp_directory_path() / "dashview-play-step-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    std::string files;
    for (int channel = 1; channel <= 3; ++channel) {
        recgen::RecordingOptions o;
        o.channel = channel;
        // Four seconds are 120 pictures, so the landing on 75 and the walk from 30 up to 60 stay
        // inside the recording.
        o.seconds = 4;
        o.seed = uint32_t(channel);
        const std::string file = dir + "/step-C" + std::to_string(channel) + ".mp4";
        recgen::write_recording(file, o);
        // Each name brings its own leading space and shell quotes, so the list can be joined
        // straight onto the step count.
        files += " '" + file + "'";
    }
    // The landing follows from the seek: 2500 ms * 30 / 1000 is picture 75, and thirty steps back
    // end on 45.
    const Steps cases[] = {
        {"thirty back past a key frame", 2500, -30, 75},
        {"thirty forward", 1000, 30, 30},
        {"back from the first picture stays", 0, -2, 0},
    };
    for (const Steps &c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::string out =
            run_and_read("ASAN_OPTIONS=detect_leaks=0 " + std::string(DASHVIEW_PLAY_PATH) + " --quiet --seek " +
                             std::to_string(c.seek_ms) + " --paused --step " + std::to_string(c.steps) + files,
                         &status);
        EXPECT_EQ(status, 0) << out;
        std::vector<int64_t> expected{c.first};
        const int direction = c.steps < 0 ? -1 : 1;
        // One entry per step after the landing, held at picture 0. Two steps back from 0 expect 0,
        // 0, 0: a step that cannot move still prints its line.
        for (int k = 1; k <= std::abs(c.steps); ++k)
            expected.push_back(std::max<int64_t>(0, c.first + direction * k));
        EXPECT_EQ(pictures_told(out), expected) << out;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
