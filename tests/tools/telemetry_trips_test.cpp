// dashview-telemetry --trips, --trip and --incidents on generated
// recordings, as a card image and as a folder: a drive of six recordings with
// an event recording cut from it, a second drive whose middle recording is
// damaged, a parked stretch, and a file of noise under a recording's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A status of -1 means the program could not be started or did not exit normally, so it cannot be
// mistaken for an exit code. The text in out is standard output and standard error together,
// because RunProgram merges them.
struct Output {
    int status = -1;
    std::string out;
};

// Puts a space before each argument and single quotes around it, so the result can be appended
// straight to a program name and a path with spaces stays one argument. An argument must not
// contain a single quote itself, since that would end the quoting.
std::string Quoted(const std::vector<std::string> &args) {
    std::string line;
    for (const std::string &a : args)
        line += " '" + a + "'";
    return line;
}

// Runs the program through the shell. Joining standard error to the pipe lets a test check an
// error message in the same text as the normal output.
Output RunProgram(const std::string &program, const std::vector<std::string> &args) {
    Output result;
    FILE *pipe = popen((program + Quoted(args) + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    // Reads until end of file before pclose, so a program that writes more than the pipe can hold
    // is not left blocked. An fread result of 0 ends the loop.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status rather than an exit code, so it has to be decoded before tests
    // can compare it with 1 or 2. Death by a signal becomes -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// std::getline gives no empty part after a final separator, so "a\nb\n" yields two parts and an
// empty text yields none. The line counts in the tests depend on this. Empty parts in the middle
// are kept.
std::vector<std::string> Split(const std::string &text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}

// Zeroes the media data between the 'mdat' header and the index: the
// recording keeps its length but its pictures and telemetry are gone.
void Damage(const fs::path &file) {
    std::string bytes;
    {
        // The inner block closes the reader before the same file is reopened and truncated below.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Each tag is preceded by its box's four-byte size. The bytes to clear therefore start 4 after
    // the "mdat" tag and stop 4 before the "moov" tag: with tags at 40 and 1000, bytes 44 to 995
    // are zeroed and both headers survive.
    const size_t mdat = bytes.find("mdat"), moov = bytes.rfind("moov");
    if (mdat == std::string::npos || moov == std::string::npos || mdat + 4 >= moov - 4)
        throw std::runtime_error("no media data to damage in " + file.string());
    std::fill(bytes.begin() + std::ptrdiff_t(mdat + 4), bytes.begin() + std::ptrdiff_t(moov - 4), '\0');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The parameter selects the source: true reads the card image, false the folder. Both hold the
// same files, so one set of expectations serves both.
class TelemetryTrips : public ::testing::TestWithParam<bool> {
protected:
    // Made once in the build folder and kept: each test runs in a process
    // of its own. Made aside and renamed into place, so tests run side by
    // side never see half a set.
    static void SetUpTestSuite() {
        // The card image stands for the whole set, because the folder appears under its final name
        // only through the rename below. A set that is already there is reused as it is, so a
        // change to Make shows only after the old folder is deleted.
        if (fs::exists(dir_ / "card.img"))
            return;
        // The process id keeps processes that build at the same time apart. The folder sits next
        // to its final place, so the rename needs no copying.
        const fs::path aside = dir_.string() + ".part-" + std::to_string(::getpid());
        fs::remove_all(aside);
        try {
            Make(aside);
        } catch (const std::exception &e) {
            // The reason is kept for SetUp, which fails each test with it instead of letting the
            // tests run on a partial set.
            failure_ = e.what();
            fs::remove_all(aside);
            return;
        }
        std::error_code ec;
        // With an error code the rename does not throw when another process has already put a
        // filled folder there. After a successful rename the removal below finds nothing to
        // delete.
        fs::rename(aside, dir_, ec);
        fs::remove_all(aside); // another test's set came first
    }

    // Builds the folder first and the card from it last. Any step that fails throws, with the
    // command line and its output as the message.
    static void Make(const fs::path &dir) {
        const fs::path rec = dir / "recordings";
        fs::create_directories(rec / "EVENT");
        fs::create_directories(rec / "PARKED");
        auto run = [](const char *program, const std::vector<std::string> &args) {
            const Output made = RunProgram(program, args);
            if (made.status != 0)
                throw std::runtime_error(program + Quoted(args) + ": " + made.out);
        };
        auto gen = [&](const std::vector<std::string> &args) { run(DASHVIEW_RECGEN_PATH, args); };
        const std::string driving = (rec / "DRIVING").string();
        const std::vector<std::string> small = {"--channel", "1", "--seconds", "4"};
        // Takes its list by value so that the shared options can be appended to a copy.
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.end(), small.begin(), small.end());
            return a;
        };
        // Six recordings of 4 seconds start at 08:30:00, :04 and so on to :20, which makes the 24
        // seconds expected of the first trip.
        gen(with({"file", driving, "--trip", "6", "--start", "2024-05-17 08:30:00"}));
        // A second channel for the first recording. It shares that recording's key, so the trip
        // still counts 7 recordings: six driving and one event.
        gen({"file", driving + "/20240517_083000_NF_C2.mp4", "--channel", "2", "--seconds", "4"});
        // Covers 08:30:18 to 08:30:22, overlapping the driving recordings that start at :16 and
        // :20.
        gen(with({"file", (rec / "EVENT/20240517_083018_EV_C1.mp4").string(), "--start", "2024-05-17 08:30:18"}));
        gen(with({"file", driving, "--trip", "3", "--start", "2024-05-17 08:40:00"}));
        gen(with({"file", (rec / "PARKED/20240517_093000_PK_C1.mp4").string(), "--start", "2024-05-17 09:30:00"}));
        gen(with({"file", (rec / "PARKED/20240517_093004_PK_C1.mp4").string(), "--start", "2024-05-17 09:30:04"}));
        // Must come after the drive is generated and before the card is filled, so that folder and
        // card hold the same damaged bytes.
        Damage(rec / "DRIVING/20240517_084004_NF_C1.mp4");
        std::ofstream(rec / "DRIVING/20240517_120000_NF_C1.mp4", std::ios::binary) << std::string(5000, '\x5a');

        const std::string card = (dir / "card.img").string();
        run(JEKT_CLI_PATH, {"mkcard", card, "--size", "1G"});
        for (const auto &entry : fs::recursive_directory_iterator(rec))
            if (entry.is_regular_file()) {
                // The last two parts of the path become the card path, for example
                // /EVENT/20240517_083018_EV_C1.mp4.
                const std::string onCard =
                    "/" + entry.path().parent_path().filename().string() + "/" + entry.path().filename().string();
                run(JEKT_CLI_PATH, {"put", card, entry.path().string(), onCard});
            }
    }

    void SetUp() override { ASSERT_EQ(failure_, "") << "the recordings could not be made"; }

    std::string Source() const { return (dir_ / (GetParam() ? "card.img" : "recordings")).string(); }
    // The source goes last, after the options a test passes.
    Output Tool(std::vector<std::string> args) const {
        args.push_back(Source());
        return RunProgram(DASHVIEW_TELEMETRY_PATH, args);
    }

    static fs::path dir_;
    static std::string failure_;
};

fs::path TelemetryTrips::dir_ = TRIPS_FIXTURE_DIR;
std::string TelemetryTrips::failure_;

// The first drive runs 08:30:00-08:30:24 with the event recording in it,
// from its first fix (second 2) through the hard braking (55 km/h at second
// 20): about 200 m as the generator drives them. The second keeps its
// damaged middle recording; the route of the other two spans it.
TEST_P(TelemetryTrips, OneLinePerTrip) {
    const Output trips = Tool({"--trips"});
    ASSERT_EQ(trips.status, 0) << trips.out;
    const std::vector<std::string> lines = Split(trips.out, '\n');
    // Must be an assertion that stops the test, because head is indexed by line number below.
    ASSERT_EQ(lines.size(), 4u) << trips.out;
    // These four columns are compared exactly: first key, last key, number of recordings and
    // seconds. The damaged recording still counts towards the 3 recordings and 12 seconds, and the
    // event recording adds to the count but not to the length.
    const std::vector<std::vector<std::string>> head = {
        {"20240517_083000_NF", "20240517_083020_NF", "7", "24.0"},
        {"20240517_084000_NF", "20240517_084008_NF", "3", "12.0"},
        {"20240517_093000_PK", "20240517_093004_PK", "2", "8.0"},
        {"20240517_120000_NF", "20240517_120000_NF", "1", "60.0"}, // unreadable: a minute, no route
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Split(lines[i], '\t');
        ASSERT_EQ(fields.size(), 6u) << lines[i];
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 4), head[i]) << lines[i];
    }
    const std::vector<std::string> first = Split(lines[0], '\t'), second = Split(lines[1], '\t');
    EXPECT_NEAR(std::stod(first[4]), 200, 6) << lines[0];
    EXPECT_EQ(first[5], "55.0");
    EXPECT_NEAR(std::stod(second[4]), 139, 6) << lines[1];
    EXPECT_EQ(second[5], "58.0");
    EXPECT_EQ(Split(lines[3], '\t')[4], "0");
}

TEST_P(TelemetryTrips, IncidentsRankedAcrossTrips) {
    const Output incidents = Tool({"--incidents"});
    ASSERT_EQ(incidents.status, 0) << incidents.out;
    const std::vector<std::string> lines = Split(incidents.out, '\n');
    ASSERT_EQ(lines.size(), 1u) << incidents.out; // the hard braking, once though two recordings hold it
    const std::vector<std::string> fields = Split(lines[0], '\t');
    ASSERT_EQ(fields.size(), 5u) << lines[0];
    EXPECT_GT(std::stod(fields[0]), 0.5);
    EXPECT_LT(std::stod(fields[0]), 0.8);
    // Comparing as text works because the timestamps have a fixed width with the largest unit
    // first.
    EXPECT_GE(fields[1], "2024-05-17 08:30:20.000");
    EXPECT_LE(fields[1], "2024-05-17 08:30:22.600");
    // The event recording covers seconds 18 to 22 and the driving one 20 to 24, so either may be
    // named as the source.
    EXPECT_TRUE(fields[2] == "20240517_083018_EV" || fields[2] == "20240517_083020_NF") << lines[0];
    EXPECT_EQ(fields[4], "20240517_083000_NF");

    // A threshold above the strength found leaves an empty list, which is a success and not an
    // error.
    const Output none = Tool({"--incidents", "--threshold", "0.9"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

TEST_P(TelemetryTrips, TheWholeTripHoldingARecording) {
    const Output gpx = Tool({"--trip", "20240517_083008_NF", "--gpx"});
    ASSERT_EQ(gpx.status, 0) << gpx.out;
    EXPECT_NE(gpx.out.find("<name>20240517_083000_NF-20240517_083020_NF</name>"), std::string::npos);
    std::vector<std::string> segments;
    const std::string open = "<dashview:recording>";
    // A key is 18 characters long: 8 for the date, 6 for the time, 2 for the kind and two
    // underscores.
    for (size_t at = gpx.out.find(open); at != std::string::npos; at = gpx.out.find(open, at + 1))
        segments.push_back(gpx.out.substr(at + open.size(), 18));
    EXPECT_EQ(segments, (std::vector<std::string>{"20240517_083000_NF", "20240517_083004_NF", "20240517_083008_NF",
                                                  "20240517_083012_NF", "20240517_083016_NF", "20240517_083018_EV",
                                                  "20240517_083020_NF"}));
    EXPECT_NE(gpx.out.find("<time>2024-05-17T08:30:02.000Z</time>"), std::string::npos);
    EXPECT_NE(gpx.out.find("<time>2024-05-17T08:30:23.000Z</time>"), std::string::npos);

    // A file name finds the trip as its key does.
    const Output csv = Tool({"--trip", "20240517_083020_NF_C1.mp4", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.out;
    const std::vector<std::string> rows = Split(csv.out, '\n');
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with("recording,trip_ms,kind,time_ms,acc_x,")) << rows[0];
    // Trip time counts from the first recording's start: the event recording begins 18 seconds in,
    // and a fix 3 seconds into the recording at second 20 lands at 23000 ms.
    EXPECT_NE(csv.out.find("\n20240517_083018_EV,18000,ACC,0,"), std::string::npos);
    EXPECT_NE(csv.out.find("\n20240517_083020_NF,23000,GPS,3000,"), std::string::npos);

    // Without an output format the trip is listed one line per recording, the damaged one
    // included.
    const Output listed = Tool({"--trip", "20240517_084008_NF"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(Split(listed.out, '\n').size(), 3u) << listed.out;
}

// Exit code 1 stands for something that could not be found, 2 for options that do not go together
// or a value out of range.
TEST_P(TelemetryTrips, FailuresInWords) {
    const Output missing = Tool({"--trip", "20240517_100000_NF", "--gpx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("no recording 20240517_100000_NF in "), std::string::npos) << missing.out;
    EXPECT_EQ(Tool({"--trips", "--csv"}).status, 2);
    EXPECT_EQ(Tool({"--trips", "--threshold", "0.5"}).status, 2);
    EXPECT_EQ(Tool({"--incidents", "--threshold", "-1"}).status, 2);
    // Calls the program directly because Tool would append the fixture's own source.
    const Output nowhere = RunProgram(DASHVIEW_TELEMETRY_PATH, {"--trips", (dir_ / "nowhere").string()});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.out.find("No such file"), std::string::npos) << nowhere.out;
}

INSTANTIATE_TEST_SUITE_P(CardAndFolder, TelemetryTrips, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "CardImage" : "Folder"; });

} // namespace
