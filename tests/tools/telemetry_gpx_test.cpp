// dashview-telemetry --gpx on the demo recordings, as a PC file and as a
// card path: every point carries the UTC time of its fix, and the track is
// named by the recording, not by where it was read from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Output {
    int status = -1;
    std::string out;
};

Output RunTool(const std::vector<std::string> &args) {
    std::string command = DASHVIEW_TELEMETRY_PATH;
    for (const std::string &a : args)
        command += " '" + a + "'";
    Output result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// The text of every <element>...</element>, in order.
std::vector<std::string> Texts(const std::string &xml, const std::string &element) {
    const std::string open = "<" + element + ">", close = "</" + element + ">";
    std::vector<std::string> found;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t start = at + open.size();
        found.push_back(xml.substr(start, xml.find(close, start) - start));
    }
    return found;
}

// The first element inside each <trkpt ...>.
std::vector<std::string> FirstInPoints(const std::string &xml) {
    std::vector<std::string> found;
    for (size_t at = xml.find("<trkpt "); at != std::string::npos; at = xml.find("<trkpt ", at + 1)) {
        const size_t inner = xml.find('<', xml.find('>', at));
        found.push_back(xml.substr(inner, xml.find('>', inner) + 1 - inner));
    }
    return found;
}

class TelemetryGpx : public ::testing::TestWithParam<bool> {};

// The demo's first driving recording starts at 2024-05-17 08:30:00 (its
// clock is UTC) without a fix for two seconds; fix N is stamped at second N.
TEST_P(TelemetryGpx, PointsCarryTheirFixesUtcTimeAndTheTrackTheRecordingsName) {
    const bool onCard = GetParam();
    const std::string demo = DASHVIEW_DEMO_DIR;
    const std::string name = "20240517_083000_NF_C1";
    const std::string path =
        onCard ? demo + "/card.img/Brix/DRIVING/" + name + ".mp4" : demo + "/recordings/DRIVING/" + name + ".mp4";
    if (!fs::exists(demo + "/card.img"))
        GTEST_SKIP() << "no demo set at " << demo << " (build the recgen_demo target)";
    const Output gpx = RunTool({path, "--gpx"});
    ASSERT_EQ(gpx.status, 0) << gpx.out;

    EXPECT_EQ(Texts(gpx.out, "name"), std::vector<std::string>{name});
    const auto times = Texts(gpx.out, "time");
    EXPECT_EQ(times, (std::vector<std::string>{"2024-05-17T08:30:02.000Z", "2024-05-17T08:30:03.000Z"}));
    // One per point, each first in the point, before its extensions.
    EXPECT_EQ(FirstInPoints(gpx.out), std::vector<std::string>(times.size(), "<time>"));
}

INSTANTIATE_TEST_SUITE_P(PcAndCard, TelemetryGpx, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "CardPath" : "PcPath"; });

} // namespace
