// The command line: `file` options, usage errors, and the demo set with its
// card image, judged through FFmpeg and the `jekt` tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media_reader.hpp"
#include "names.hpp"

namespace fs = std::filesystem;
using namespace recgen_test;

namespace {

// The outcome of one command line. An exit_code of -1 means there was no exit status to read:
// popen failed, or the process that popen started ended by a signal. A test that expects 0 or 2
// fails in both cases.
struct ToolRun {
    int exit_code = -1;
    std::string output;
};

// Wraps one argument in single quotes for the shell, where nothing but a single quote is special.
// Such a quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty argument becomes '' and so still reaches the program.
std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs argv through the shell and waits for it. Each argument is quoted on its own, so a start
// time with a space in it, such as "2024-05-17 08:30:20", stays one argument.
ToolRun run(const std::vector<std::string> &argv) {
    std::string line;
    for (const std::string &a : argv)
        line += quote(a) + " ";
    // The redirection stays outside the quotes so that the shell acts on it. It brings usage and
    // error text, if written to stderr, into the same output the tests search and print.
    line += "2>&1";
    ToolRun r;
    FILE *p = ::popen(line.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    // Reads to the end before pclose: a program that fills the pipe would otherwise block, or be
    // cut off when the pipe closes.
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        r.output.append(buf, n);
    int status = ::pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives an empty folder under the test directory. Whatever an earlier call with the same name left
// is deleted, so a test that calls it in a loop starts each case afresh, and two users of one name
// would wipe each other's files.
fs::path scratch(const std::string &name) {
    fs::path dir = test_dir() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Cli, UsageErrorsExitWithTwoAndMakeNothing) {
    fs::path dir = scratch("usage");
    std::string out = (dir / "x.mp4").string();
    // Each entry is what follows the program's name: no or an unknown command, a missing channel
    // or output, values out of range or unreadable, an option without its value, and an unknown
    // option. Where a path is given it lies in the scratch folder, so that a file made despite the
    // error is found there.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"play"},
        {"file", out},
        {"file", out, "--channel", "4"},
        {"file", out, "--channel", "1", "--size", "big"},
        {"file", out, "--channel", "1", "--fps", "fast"},
        {"file", out, "--channel", "1", "--seconds", "0"},
        {"file", out, "--channel", "1", "--start", "yesterday"},
        {"file", out, "--channel", "1", "--seed"},
        {"file", out, "--channel", "1", "--colour", "red"},
        {"file", out, "--channel", "1", "--trip", "0"},
        {"file", "--channel", "1"},
        {"demo"},
        {"demo", dir.string(), "--small"},
    };
    for (const auto &args : cases) {
        std::vector<std::string> argv{RECGEN_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ToolRun r = run(argv);
        // A short label for the failure message, made of the command and the last argument: "file
        // ...--seed" for the option without a value, "play" for a lone command.
        std::string shown = args.empty() ? "(none)" : args[0] + (args.size() > 1 ? " ..." + args.back() : "");
        EXPECT_EQ(r.exit_code, 2) << shown << "\n" << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << shown;
    }
    // Checked once after all the cases, so a failure here does not tell which of them left
    // something behind.
    EXPECT_TRUE(fs::is_empty(dir));
}

// The telemetry of a recording, second by second.
std::vector<Block> telemetry_of(const fs::path &file) {
    std::vector<Block> blocks;
    std::vector<uint8_t> bytes = read_file(file.string());
    // One chunk of the third track holds one second, and its offset counts from the start of the
    // file, so it indexes the bytes directly. The result's index is therefore the second within
    // the recording.
    for (uint32_t at : third_track_chunk_offsets(file.string()))
        blocks.push_back(parse_block(&bytes[at], 256));
    return blocks;
}

// Compares exactly, without a tolerance, so the values must depend on the moment alone and not on
// how the recording was cut. An ASSERT that fails here leaves this helper but not the calling
// test, which goes on to the next second.
void expect_same_moment(const Block &got, const Block &want) {
    ASSERT_EQ(got.gps.size(), 1u);
    ASSERT_EQ(want.gps.size(), 1u);
    const Gps &g = got.gps[0], &w = want.gps[0];
    EXPECT_EQ(g.seconds, w.seconds);
    EXPECT_EQ(g.status, w.status);
    EXPECT_EQ(g.latitude, w.latitude);
    EXPECT_EQ(g.longitude, w.longitude);
    EXPECT_EQ(g.speed, w.speed);
    EXPECT_EQ(g.heading, w.heading);
    ASSERT_EQ(got.acc.size(), want.acc.size());
    for (size_t i = 0; i < got.acc.size(); ++i)
        EXPECT_EQ(got.acc[i].y, want.acc[i].y);
}

// Recordings of consecutive moments, made as a trip or one by one, carry on
// one drive: second for second what one long recording of the same stretch
// carries, never the drive's start again. One stretch lies before the
// drive's own start, one crosses it.
TEST(Cli, ConsecutiveRecordingsContinueOneDrive) {
    struct Case {
        const char *start;
        const char *later; // the second recording's start, 4 s on
        std::vector<std::string> names;
    };
    // Without --start the tool begins at 08:30:00 on this day, as the names in the cut trip's test
    // below show. The first case begins 20 s after that; the second begins 4 s before, so its
    // second recording starts exactly then.
    const Case cases[] = {
        {"2024-05-17 08:30:20",
         "2024-05-17 08:30:24",
         {"20240517_083020_NF_C2.mp4", "20240517_083024_NF_C2.mp4", "20240517_083028_NF_C2.mp4"}},
        {"2024-05-17 08:29:56",
         "2024-05-17 08:30:00",
         {"20240517_082956_NF_C2.mp4", "20240517_083000_NF_C2.mp4", "20240517_083004_NF_C2.mp4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        fs::path dir = scratch("trip");
        const std::vector<std::string> common{"--channel", "2", "--size", "160x96", "--fps", "5"};
        // Makes recordings with the shared options added at the end, so that whole, trip and later
        // differ in nothing but length, start and trip. A failed run is noted with EXPECT, and the
        // checks after it still run.
        auto file = [&](std::vector<std::string> args) {
            std::vector<std::string> argv{RECGEN_PATH, "file"};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.insert(argv.end(), common.begin(), common.end());
            ToolRun r = run(argv);
            EXPECT_EQ(r.exit_code, 0) << r.output;
            return r;
        };
        file({(dir / "whole.mp4").string(), "--seconds", "12", "--start", c.start});
        // Three recordings of 4 s cover the same 12 s as whole.mp4. With --trip the path names a
        // folder, which the test leaves for the tool to make.
        ToolRun trip = file({(dir / "trip").string(), "--trip", "3", "--seconds", "4", "--start", c.start});
        file({(dir / "later.mp4").string(), "--seconds", "4", "--start", c.later});
        const std::vector<Block> whole = telemetry_of(dir / "whole.mp4");
        ASSERT_EQ(whole.size(), 12u);

        // Comparing whole sets catches a surplus file in the trip folder as well as a missing one;
        // the order in which the folder is listed does not matter.
        std::set<std::string> made;
        for (const auto &f : fs::directory_iterator(dir / "trip"))
            made.insert(f.path().filename().string());
        EXPECT_EQ(made, std::set<std::string>(c.names.begin(), c.names.end()));
        for (size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_NE(trip.output.find(c.names[k]), std::string::npos) << trip.output;
            std::vector<Block> part = telemetry_of(dir / "trip" / c.names[k]);
            ASSERT_EQ(part.size(), 4u) << c.names[k];
            for (size_t s = 0; s < part.size(); ++s) {
                SCOPED_TRACE(c.names[k] + " second " + std::to_string(s));
                // Recording k starts 4 * k seconds into the stretch: second 1 of the third
                // recording (k = 2) must equal second 9 of the long one.
                expect_same_moment(part[s], whole[4 * k + s]);
            }
        }
        std::vector<Block> later = telemetry_of(dir / "later.mp4");
        ASSERT_EQ(later.size(), 4u);
        for (size_t s = 0; s < later.size(); ++s) {
            SCOPED_TRACE("made alone, second " + std::to_string(s));
            // This recording starts 4 s after the long one, so its second s is second 4 + s there.
            // It was made by a run of its own, which shows that the drive is not carried on from
            // one recording to the next within a run.
            expect_same_moment(later[s], whole[4 + s]);
        }
    }
}

// The drive sets off at its start: a recording made then begins without a
// fix and standing still, as the camera's first recording of a drive does.
TEST(Cli, TheDrivesFirstRecordingStartsStandingWithoutAFix) {
    fs::path dir = scratch("first");
    // No --start is given, so the recording begins at the tool's default moment, the start of the
    // drive.
    ToolRun r = run({RECGEN_PATH, "file", (dir / "first.mp4").string(), "--channel", "1", "--size", "160x96", "--fps",
                     "5", "--seconds", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::vector<Block> blocks = telemetry_of(dir / "first.mp4");
    ASSERT_EQ(blocks.size(), 3u);
    // 'V' marks a second without a fix and 'A' one with a fix. The second in between is left open:
    // the fix may come at index 1 or 2.
    EXPECT_EQ(blocks[0].gps.at(0).status, 'V');
    EXPECT_EQ(blocks[2].gps.at(0).status, 'A');
    EXPECT_LT(blocks[2].gps.at(0).speed, 10.0f);
}

// A power cut ends a trip: only its last recording is cut.
TEST(Cli, ATripWithACutEndsInTheCutRecording) {
    fs::path dir = scratch("cut-trip");
    ToolRun r = run({RECGEN_PATH, "file", dir.string(), "--trip", "2", "--channel", "1", "--size", "160x96", "--fps",
                     "5", "--seconds", "2", "--cut-at", "50%"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Two seconds give two chunks in the first recording. The second starts 2 s later, hence
    // 083002 in its name, and being cut it has no chunk offsets to be found.
    EXPECT_EQ(third_track_chunk_offsets((dir / "20240517_083000_NF_C1.mp4").string()).size(), 2u);
    EXPECT_TRUE(third_track_chunk_offsets((dir / "20240517_083002_NF_C1.mp4").string()).empty());
}

TEST(Cli, FileModeTakesSizeRateLengthStartAndChannel) {
    fs::path out = scratch("file") / "clip.mp4";
    ToolRun r = run({RECGEN_PATH, "file", out.string(), "--channel", "3", "--size", "400x224", "--fps", "15",
                     "--seconds", "2", "--start", "2022-08-01 12:00:30", "--seed", "9"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Must be null beforehand: avformat_open_input then allocates the context itself, and
    // avformat_close_input frees it and sets the pointer back to null.
    AVFormatContext *c = nullptr;
    ASSERT_EQ(avformat_open_input(&c, out.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(c, nullptr), 0);
    ASSERT_EQ(c->nb_streams, 3u);
    EXPECT_EQ(c->streams[0]->codecpar->width, 400);
    EXPECT_EQ(c->streams[0]->codecpar->height, 224);
    // av_cmp_q compares the values of the fractions and gives 0 when they are equal, so 30/2 would
    // pass as well as 15/1.
    EXPECT_EQ(av_cmp_q(c->streams[0]->avg_frame_rate, AVRational{15, 1}), 0);
    // FFmpeg gives the duration in units of 1/AV_TIME_BASE second; the division turns it into
    // seconds.
    EXPECT_NEAR(double(c->duration) / AV_TIME_BASE, 2.0, 0.05);
    avformat_close_input(&c);

    std::vector<uint32_t> chunks = third_track_chunk_offsets(out.string());
    ASSERT_EQ(chunks.size(), 2u);
    std::vector<uint8_t> bytes = read_file(out.string());
    Block first = parse_block(&bytes[chunks[0]], 256);
    ASSERT_EQ(first.gps.size(), 1u);
    // The start given on the command line must come back as the time of the first second's GPS
    // entry, read by the same parse_start that the test links in.
    EXPECT_EQ(first.gps[0].seconds, *recgen::parse_start("2022-08-01 12:00:30"));
}

TEST(Cli, CodecHevcMakesH265PicturesFlatAndCameraLike) {
    struct Case {
        const char *label;
        std::vector<std::string> extra;
        int width;
    };
    // The flat case gives no size and so also checks the default width of 320; the camera-like one
    // sets its own.
    const Case cases[] = {{"flat", {}, 320}, {"camera-like", {"--camera", "--size", "640x360"}, 640}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::path out = scratch("hevc") / "clip.mp4";
        std::vector<std::string> argv = {RECGEN_PATH, "file", out.string(), "--channel", "2",
                                         "--codec",   "hevc", "--seconds",  "2"};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        ToolRun r = run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        AVFormatContext *in = nullptr;
        ASSERT_EQ(avformat_open_input(&in, out.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
        EXPECT_EQ(in->nb_streams, 3u);
        EXPECT_EQ(in->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
        EXPECT_EQ(in->streams[0]->codecpar->width, c.width);
        int64_t pictures = 0;
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(in, pkt) >= 0) {
            // Packets of all streams come interleaved, and a video packet holds one picture, so
            // counting those of stream 0 counts the pictures. The unref is needed for the other
            // streams' packets too, before pkt is filled again.
            pictures += pkt->stream_index == 0;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        // 2 s at the default rate of 30 pictures a second, as no --fps is given.
        EXPECT_EQ(pictures, 60);
        avformat_close_input(&in);
    }
}

// The demo is made once, into a folder of this test run.
class Demo : public testing::Test {
protected:
    // Runs once before the first Demo test. The tests share this one folder and may run in any
    // order, so they must only read from it; what they write goes to another scratch folder.
    static void SetUpTestSuite() {
        dir_ = new fs::path(scratch("demo"));
        ToolRun r = run({RECGEN_PATH, "demo", dir_->string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static fs::path dir() { return *dir_; }

    // folder -> name -> size, from the recordings folder.
    static std::map<std::string, std::map<std::string, uintmax_t>> local_files() {
        std::map<std::string, std::map<std::string, uintmax_t>> files;
        for (const auto &folder : fs::directory_iterator(dir() / "recordings"))
            for (const auto &f : fs::directory_iterator(folder.path()))
                files[folder.path().filename().string()][f.path().filename().string()] = f.file_size();
        return files;
    }

private:
    // Set in SetUpTestSuite and deleted in TearDownTestSuite; dir() may be called only between the
    // two.
    static fs::path *dir_;
};

fs::path *Demo::dir_ = nullptr;

// Takes the time from fixed places in a name: "20240517_083020_NF_C2.mp4" gives 8 * 3600 + 30 * 60
// + 20 = 30620. The first 15 characters are enough, so a moment's key works too. The date is
// ignored, so differences hold only within one day.
int seconds_of_day(const std::string &name) {
    return std::stoi(name.substr(9, 2)) * 3600 + std::stoi(name.substr(11, 2)) * 60 + std::stoi(name.substr(13, 2));
}

TEST_F(Demo, RecordingsAreConsecutiveMomentsOfOneToThreeChannels) {
    auto files = local_files();
    const std::map<std::string, std::string> codes = {{"DRIVING", "NF"}, {"EVENT", "EV"}, {"PARKED", "PK"}};
    ASSERT_EQ(files.size(), 3u);
    bool missing_c3 = false, only_c1 = false;
    for (const auto &[folder, names] : files) {
        ASSERT_TRUE(codes.count(folder)) << folder;
        std::map<std::string, std::set<char>> moments;
        for (const auto &[name, size] : names) {
            // Guards the fixed positions used below: 8 date digits, '_', 6 time digits, '_', the
            // 2-letter code, "_C", the channel digit at index 20, and ".mp4" make 25.
            ASSERT_EQ(name.size(), 25u) << name;
            EXPECT_EQ(name.substr(16, 2), codes.at(folder)) << name;
            EXPECT_EQ(name.substr(18, 2), "_C") << name;
            // The first 18 characters, such as "20240517_083020_NF", are the same for all channels
            // of a moment, so they serve as its key. As they start with date and time, the map
            // runs from oldest to newest.
            moments[name.substr(0, 18)].insert(name[20]);
        }
        // Starts again for each folder: the 4 s step, one recording's length, is required between
        // neighbours within a folder, not from one folder to the next.
        int previous = -1;
        for (const auto &[key, channels] : moments) {
            EXPECT_TRUE(channels.count('1')) << key << " has no front camera";
            missing_c3 = missing_c3 || !channels.count('3');
            only_c1 = only_c1 || channels.size() == 1;
            int t = seconds_of_day(key);
            if (previous >= 0) {
                EXPECT_EQ(t - previous, 4) << key << " does not follow the moment before";
            }
            previous = t;
        }
    }
    // Both flags gather over all folders: somewhere in the demo there must be a moment without
    // channel 3, and one with channel 1 alone.
    EXPECT_TRUE(missing_c3);
    EXPECT_TRUE(only_c1);
    EXPECT_GE(files["DRIVING"].size(), 6u);
}

TEST_F(Demo, EveryRecordingIsSmallAndPlayable) {
    uintmax_t total = 0;
    std::map<std::string, std::set<AVCodecID>> codecs; // moment -> its channels' video codecs
    std::map<std::string, int> hevc_channels;
    for (const auto &[folder, names] : local_files())
        for (const auto &[name, size] : names) {
            total += size;
            fs::path path = dir() / "recordings" / folder / name;
            AVFormatContext *c = nullptr;
            ASSERT_EQ(avformat_open_input(&c, path.c_str(), nullptr, nullptr), 0) << path;
            EXPECT_GE(avformat_find_stream_info(c, nullptr), 0);
            EXPECT_EQ(c->nb_streams, 3u) << path;
            EXPECT_EQ(c->streams[0]->codecpar->width, 320) << path;
            const AVCodecID codec = c->streams[0]->codecpar->codec_id;
            codecs[name.substr(0, 18)].insert(codec);
            hevc_channels[name.substr(0, 18)] += codec == AV_CODEC_ID_HEVC;
            EXPECT_NEAR(double(c->duration) / AV_TIME_BASE, 4.0, 0.05) << path;
            avformat_close_input(&c);
            EXPECT_EQ(third_track_chunk_offsets(path.string()).size(), 4u) << path;
        }
    EXPECT_LT(total, 10u * 1024 * 1024);
    // The newest moment is H.265 on all its three channels, every other H.264.
    ASSERT_FALSE(codecs.empty());
    // The keys sort by date and time first, so the last one is the newest moment of all folders
    // together.
    const std::string newest = codecs.rbegin()->first;
    for (const auto &[key, ids] : codecs) {
        const AVCodecID want = key == newest ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        // A set of exactly one codec also says that the moment's channels agree with each other.
        EXPECT_EQ(ids, std::set<AVCodecID>{want}) << key;
    }
    // The set above cannot tell how many channels there were; this count does.
    EXPECT_EQ(hevc_channels[newest], 3) << newest;
}

TEST_F(Demo, CardHoldsTheSameRecordingsAndOneUncommitted) {
    ToolRun ls = run({JEKT_CLI_PATH, "ls", (dir() / "card.img").string()});
    ASSERT_EQ(ls.exit_code, 0) << ls.output;
    std::map<std::string, std::map<std::string, uintmax_t>> card;
    std::vector<std::pair<std::string, std::string>> uncommitted;
    std::istringstream lines(ls.output);
    std::string line, folder;
    while (std::getline(lines, line)) {
        // A line ending in ':' names the folder for the lines after it: "DRIVING:" gives
        // "DRIVING". Other lines count as files if they begin with a size and a name, and are
        // skipped if not.
        if (!line.empty() && line.back() == ':') {
            folder = line.substr(0, line.size() - 1);
            continue;
        }
        std::istringstream fields(line);
        uintmax_t size;
        std::string name;
        if (!(fields >> size >> name))
            continue;
        if (line.find("(not committed)") != std::string::npos)
            uncommitted.emplace_back(folder, name);
        else
            card[folder][name] = size;
    }
    // Folders, names and sizes must match in both directions. The uncommitted recording is kept
    // out of card, as the recordings folder has no counterpart for it.
    EXPECT_EQ(card, local_files());
    ASSERT_EQ(uncommitted.size(), 1u) << ls.output;
    auto [cut_folder, cut_name] = uncommitted[0];
    EXPECT_EQ(cut_folder, "DRIVING");
    ASSERT_EQ(cut_name.size(), 25u);
    // It is the recording the power cut stopped: after the last moment.
    std::string last = local_files()["DRIVING"].rbegin()->first;
    // One recording's length after the newest committed one: the next in the series.
    EXPECT_EQ(seconds_of_day(cut_name) - seconds_of_day(last), 4) << cut_name;
}

TEST_F(Demo, CardFilesHaveTheSameBytesAsTheRecordings) {
    auto files = local_files();
    fs::path copy = scratch("get") / "copy.mp4";
    // The H.265 recording is the newest of PARKED.
    const std::pair<std::string, std::string> picked[] = {{"EVENT", files["EVENT"].begin()->first},
                                                          {"PARKED", files["PARKED"].begin()->first},
                                                          {"PARKED", files["PARKED"].rbegin()->first}};
    for (const auto &[folder, name] : picked) {
        // All three picks are copied to the same path, so from the second one on the target exists
        // and --force is needed to replace it.
        ToolRun get = run(
            {JEKT_CLI_PATH, "get", (dir() / "card.img").string(), "/" + folder + "/" + name, copy.string(), "--force"});
        ASSERT_EQ(get.exit_code, 0) << get.output;
        EXPECT_EQ(read_file(copy.string()), read_file((dir() / "recordings" / folder / name).string())) << name;
    }
}

} // namespace
