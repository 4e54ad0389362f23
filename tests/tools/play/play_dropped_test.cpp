// dashview-play tells the user, at the end, how many late pictures it
// skipped: the last line on standard output, also with --quiet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "run_and_read.h"
#include "recording.hpp"
#include "xvfb_server.h"

namespace {

using playtest::run_and_read;

TEST(PlayDropped, LastLineCountsDroppedPictures) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    std::string dir = (std::filesystem::temp_directory_path() / "dashview-play-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    const std::string file = dir + "/dropped-C1.mp4";
    recgen::RecordingOptions o;
    o.seconds = 2;
    recgen::write_recording(file, o);

    for (const char *quiet : {"", " --quiet"}) {
        SCOPED_TRACE(quiet);
        int status = -1;
        // Leaks at exit are not this test's matter (SDL unloads the X
        // libraries whose blocks the checker then cannot name).
        std::string out = run_and_read("ASAN_OPTIONS=detect_leaks=0 " + std::string(DASHVIEW_PLAY_PATH) + quiet +
                                           " --play-for 4 '" + file + "'",
                                       &status);
        EXPECT_EQ(status, 0) << out;
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back(), '\n') << out;
        const size_t start = out.rfind('\n', out.size() - 2);
        const std::string last = out.substr(start == std::string::npos ? 0 : start + 1);
        int dropped = -1, late = -1;
        char end = 0;
        EXPECT_EQ(std::sscanf(last.c_str(), "dropped %d pictures (%d after the first second%c", &dropped, &late, &end),
                  3)
            << out;
        EXPECT_EQ(end, ')') << last;
        EXPECT_GE(dropped, late) << last;
        EXPECT_GE(late, 0) << last;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
