// dashview-recover as a user runs it: what it prints and how it exits.
#include "recovery_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace recovery_test;

namespace {

// An exit code of -1 means the tool did not end by itself, for example because a signal killed it.
struct ToolRun {
    int exit_code;
    std::string output; // stdout and stderr together
};

// The shell splits `args` into words, so a path in it must not contain spaces.
ToolRun run(const std::string &args) {
    std::string command = std::string(RECOVER_PATH) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ToolRun r{-1, ""};
    char buffer[4096];
    size_t n;
    // Reads to the end of the output before closing: a tool still writing to a closed pipe would
    // be ended by SIGPIPE and its exit code lost.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    int status = pclose(pipe);
    // A crash becomes -1, which matches no code in the Outcomes table and so cannot pass for an
    // orderly refusal.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string path(const std::string &name) {
    return (TestDir() / name).string();
}

class RecoverCli : public ::testing::Test {
protected:
    // Runs once for the suite. The tests share these recordings and write their results under
    // names of their own. ref.mp4 fits whole.mp4 in size and channel; wide.mp4 differs in
    // resolution.
    static void SetUpTestSuite() {
        MakeRecording(path("ref.mp4"), 1, 320, 180, 1);
        MakeRecording(path("whole.mp4"), 2, 320, 180, 2);
        MakeRecording(path("wide.mp4"), 1, 640, 360, 3);
        // Named as the camera names them: beside the cut one, the nearest in
        // time are of the wrong kind or channel.
        fs::create_directory(path("named"));
        // The cut recording is from 08:30:00. The parked one is 60 seconds before it and channel 2
        // is 60 seconds after it, yet the event recording of channel 1, 120 seconds after it, is
        // the one expected.
        MakeRecording(path("named/20240517_082900_PK_C1.mp4"), 1, 320, 180, 4);
        MakeRecording(path("named/20240517_083100_NF_C2.mp4"), 1, 320, 180, 5, 2);
        MakeRecording(path("named/20240517_083200_EV_C1.mp4"), 1, 320, 180, 6);
        CutAt(path("whole.mp4"), path("named/20240517_083000_NF_C1.mp4"), fs::file_size(path("whole.mp4")) / 2);
    }
};

TEST_F(RecoverCli, Outcomes) {
    CutAt(path("whole.mp4"), path("half.mp4"), fs::file_size(path("whole.mp4")) / 2);
    // At 48 bytes the header of the media data is there but no sample follows it.
    CutAt(path("whole.mp4"), path("empty.mp4"), 48);
    // Each text in `says` must appear somewhere in the output; their order is not checked.
    struct Case {
        const char *label;
        std::string args;
        int exit_code;
        std::vector<std::string> says;
    };
    // The exit codes told apart here are 0 for recovered, 1 for a refused input, reference or
    // output, 2 for wrong usage and 3 for nothing to recover. In the case without a reference,
    // ref.mp4 lies in the same folder and still must not be picked up.
    const Case cases[] = {
        {"no arguments", "", 2, {"usage: dashview-recover"}},
        {"recovered",
         path("half.mp4") + " --reference " + path("ref.mp4") + " " + path("out.mp4"),
         0,
         {"video ", "sound ", "telemetry ", "duration ", "stopped at byte ", "inside a", "kept ", "written "}},
        {"right after the media data's header",
         path("empty.mp4") + " --reference " + path("ref.mp4") + " " + path("o2.mp4"),
         3,
         {"nothing to recover"}},
        {"reference of another resolution",
         path("half.mp4") + " --reference " + path("wide.mp4") + " " + path("o3.mp4"),
         1,
         {"640x360", "same channel and resolution"}},
        {"no reference beside it", path("half.mp4") + " " + path("o4.mp4"), 1, {"--reference"}},
        {"no such cut recording", path("nofile.mp4") + " " + path("o5.mp4"), 1, {"nofile.mp4: No such file"}},
        {"no such reference",
         path("half.mp4") + " --reference " + path("noref.mp4") + " " + path("o6.mp4"),
         1,
         {"noref.mp4: No such file"}},
        {"the output exists",
         path("half.mp4") + " --reference " + path("ref.mp4") + " " + path("ref.mp4"),
         1,
         {"exists already", "--force"}},
        {"chosen by channel and kind",
         path("named/20240517_083000_NF_C1.mp4") + " " + path("o7.mp4"),
         0,
         {"reference  " + path("named/20240517_083200_EV_C1.mp4")}},
        {"reference of another channel",
         path("named/20240517_083000_NF_C1.mp4") + " --reference " + path("named/20240517_083100_NF_C2.mp4") + " " +
             path("o8.mp4"),
         1,
         {"of channel 2", "same channel"}},
        {"parked reference for a driving recording",
         path("named/20240517_083000_NF_C1.mp4") + " --reference " + path("named/20240517_082900_PK_C1.mp4") + " " +
             path("o9.mp4"),
         1,
         {"parked recording", "driving recording"}},
        {"one reference only",
         path("half.mp4") + " --reference a.mp4 --reference b.mp4 " + path("o10.mp4"),
         2,
         {"one --reference"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ToolRun r = run(c.args);
        // EXPECT rather than ASSERT, so that one failing case does not hide those after it.
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        for (const std::string &text : c.says)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << " in\n" << r.output;
    }
    EXPECT_TRUE(fs::exists(path("out.mp4")));
    EXPECT_TRUE(fs::exists(path("o7.mp4")));
    // A run that ends with an error must not leave an output behind that could be mistaken for a
    // recovered recording.
    for (const char *name : {"o2.mp4", "o3.mp4", "o4.mp4", "o5.mp4", "o6.mp4", "o8.mp4", "o9.mp4", "o10.mp4"})
        EXPECT_FALSE(fs::exists(path(name))) << name;
}

// An existing file is never written over unless asked; asked, it is replaced.
TEST_F(RecoverCli, AnExistingOutputIsKeptUnlessForced) {
    CutAt(path("whole.mp4"), path("cut-for-out.mp4"), fs::file_size(path("whole.mp4")) / 2);
    // Four bytes that are no recording, so that both a changed and a replaced file are easy to
    // tell.
    WriteBytes(path("taken.mp4"), {'k', 'e', 'e', 'p'});
    // Ends in a space so that the output, or `--force` and the output, can be appended.
    const std::string args = path("cut-for-out.mp4") + " --reference " + path("ref.mp4") + " ";
    ToolRun kept = run(args + path("taken.mp4"));
    EXPECT_EQ(kept.exit_code, 1) << kept.output;
    EXPECT_NE(kept.output.find(path("taken.mp4") + " exists already"), std::string::npos) << kept.output;
    EXPECT_EQ(ReadBytes(path("taken.mp4")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // A forced recovery that fails keeps what was there.
    CutAt(path("whole.mp4"), path("cut-to-nothing.mp4"), 48);
    // The cut file holds no sample, so the run fails although overwriting is allowed. The old file
    // may give way only to a finished result; deleting it up front would lose it here.
    ToolRun failed =
        run(path("cut-to-nothing.mp4") + " --reference " + path("ref.mp4") + " --force " + path("taken.mp4"));
    EXPECT_NE(failed.exit_code, 0) << failed.output;
    EXPECT_EQ(ReadBytes(path("taken.mp4")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

    // The same command that was refused above, with only `--force` added, so the option alone
    // explains the different outcome.
    ToolRun replaced = run(args + "--force " + path("taken.mp4"));
    EXPECT_EQ(replaced.exit_code, 0) << replaced.output;
    // The four old bytes could not be demuxed, so packets here show that the content was really
    // replaced.
    EXPECT_FALSE(ReadPackets(path("taken.mp4")).empty());
    // The recording is written under a temporary name; none is left behind.
    for (const auto &entry : fs::directory_iterator(TestDir()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

} // namespace

namespace {

// The demo card's recording that a power cut left uncommitted, read through
// the card library, with the reference found on the same card.
TEST(RecoverCard, DemoCardsCutRecording) {
    fs::path demo = TestDir() / "demo";
    std::string make = std::string(RECGEN_PATH) + " demo " + demo.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The path runs on past card.img into the folders of the card, so the tool has to look inside
    // the image to open it.
    std::string cut = (demo / "card.img").string() + "/Brix/DRIVING/20240517_083024_NF_C1.mp4";
    // No `--reference` is given: the tool must find one itself, here the recording of the same
    // kind and channel stamped four seconds earlier.
    ToolRun r = run(cut + " " + path("demo-out.mp4"));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("/Brix/DRIVING/20240517_083020_NF_C1.mp4"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("zeros"), std::string::npos) << r.output;
    std::vector<Packet> packets = ReadPackets(path("demo-out.mp4"));
    EXPECT_GT(packets.size(), 100u);
}

} // namespace
