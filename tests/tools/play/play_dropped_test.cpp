// dashview-play tells the user, at the end, how many late pictures it
// skipped: the last line on standard output, also with --quiet.
#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "recording.hpp"
#include "test_frames.h"
#include "xvfb_server.h"

namespace {

std::string run_and_read(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    *status = pclose(pipe);
    return out;
}

TEST(PlayDropped, LastLineCountsDroppedPictures) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    const std::string file = (displaytest::scratch_dir() / "dropped-C1.mp4").string();
    recgen::RecordingOptions o;
    o.seconds = 2;
    recgen::write_recording(file, o);

    for (const char* quiet : {"", " --quiet"}) {
        SCOPED_TRACE(quiet);
        int status = -1;
        std::string out = run_and_read(std::string(DASHVIEW_PLAY_PATH) + quiet + " --play-for 4 '" + file + "'",
                                       &status);
        EXPECT_EQ(status, 0) << out;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(out, m, std::regex("dropped (\\d+) pictures \\((\\d+) after the first second\\)\\n$")))
            << out;
        if (!m.empty())
            EXPECT_LE(std::stoi(m[2]), std::stoi(m[1]));
    }
}

} // namespace
