// Command line handling common to every command: help, usage errors and
// devices that are missing or are not cards.
#include "harness.hpp"

namespace jekttest {
namespace {

// Both help tests loop over this list, so a command is covered by them once it is named here.
const std::vector<std::string> kCommands = {"info", "ls", "get", "put", "mkcard"};

// Errors are exactly one line on stderr, prefixed with the tool's name.
void expect_one_error_line(const RunResult &result, const std::string &fragment) {
    // The assertion on the count leaves this helper before lines[0] is read from an empty list. It
    // does not stop the calling test, which carries on with its next check.
    std::vector<std::string> lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("jekt: ")) << lines[0];
    EXPECT_NE(lines[0].find(fragment), std::string::npos) << lines[0];
}

TEST(Usage, ToolHelpNamesEveryCommand) {
    // The first element spells out its type because the list's element type is deduced from it;
    // {"-h"} alone has none.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"-h"}}) {
        RunResult result = run_jekt(args);
        EXPECT_EQ(result.exit_code, 0);
        // The line break, indent and trailing space match a command's own row in the list, not the
        // same word inside a sentence.
        for (const std::string &command : kCommands)
            EXPECT_NE(result.out.find("\n  " + command + " "), std::string::npos) << command;
    }
}

TEST(Usage, NoCommandPrintsHelpAndFails) {
    RunResult result = run_jekt({});
    // The help text goes to standard output here, yet the exit code is that of a usage error.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.out.find("usage: jekt COMMAND"), std::string::npos);
}

TEST(Usage, EveryCommandHasHelp) {
    for (const std::string &command : kCommands) {
        RunResult result = run_jekt({command, "--help"});
        EXPECT_EQ(result.exit_code, 0) << command;
        EXPECT_TRUE(result.out.starts_with("usage: jekt " + command + " ")) << result.out;
        EXPECT_EQ(result.err, "") << command;
    }
}

TEST(Usage, MalformedCommandLinesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char *fragment;
    };
    // No card.img is created for these cases. Exit code 2 instead of the 1 given for a missing
    // device shows that the arguments are checked before the card is opened.
    const Case cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"ls", "card.img", "--bogus"}, "unknown option --bogus"},
        {{"ls", "card.img", "-x"}, "unknown option -x"},
        {{"ls", "card.img", "--newest-first=yes"}, "takes no value"},
        {{"ls"}, "missing arguments"},
        {{"ls", "a", "b", "c"}, "too many arguments"},
        {{"get", "card.img"}, "missing arguments"},
        {{"get", "card.img", "DRIVING/name.mp4"}, "/FOLDER/NAME"},
        {{"get", "card.img", "/DRIVING/"}, "/FOLDER/NAME"},
        {{"put", "card.img", "file"}, "missing arguments"},
        {{"mkcard", "card.img"}, "--size is required"},
        {{"mkcard", "card.img", "--size"}, "needs a value"},
    };
    for (const Case &c : cases) {
        // Names the case by its first and last argument, so each case needs at least one.
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
        RunResult result = run_jekt(c.args);
        EXPECT_EQ(result.exit_code, 2);
        expect_one_error_line(result, c.fragment);
    }
}

class DeviceErrors : public TempDirTest {};

TEST_F(DeviceErrors, MissingDeviceIsReportedByEveryCommand) {
    std::string device = path("missing.img").string();
    // The source file for put exists, which leaves the missing device as the one thing that can
    // fail.
    write_bytes(path("source.bin"), {1, 2, 3});
    const std::vector<std::vector<std::string>> runs = {
        {"info", device},
        {"ls", device},
        {"get", device, "/DRIVING/some_recording.mp4", path("out.bin").string()},
        {"put", device, path("source.bin").string(), "/DRIVING/some_recording.mp4"},
    };
    for (const std::vector<std::string> &args : runs) {
        RunResult result = run_jekt(args);
        EXPECT_EQ(result.exit_code, 1) << args[0];
        // Comparing the whole text also proves that nothing else was printed to standard error.
        EXPECT_EQ(result.err, "jekt: cannot open card " + device + ": No such file or directory\n");
    }
    // A get that cannot open the card must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
}

TEST_F(DeviceErrors, ImageWithoutCardPartitionIsNoCard) {
    std::string device = path("blank.img").string();
    make_sparse_file(device, 1 << 20);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"ls", device}, {"get", device, "/DRIVING/some_recording.mp4"}}) {
        RunResult result = run_jekt(args, dir());
        EXPECT_EQ(result.exit_code, 1) << args[0];
        EXPECT_EQ(result.err, "jekt: cannot open card " + device + ": no card file system partition\n");
    }
}

// What it found is shown, and that it is no card is a failure.
TEST_F(DeviceErrors, InfoOfAFileWithoutPartitionTableShowsItAndFails) {
    std::string device = path("blank.img").string();
    // 1 << 20 bytes are 1048576, which at 512 bytes a sector gives the 2048 sectors expected
    // below.
    write_bytes(device, pattern_bytes(1 << 20, 3));
    RunResult result = run_jekt({"info", device});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.out.find("2048 sectors"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Partition table: none"), std::string::npos) << result.out;
    // The findings go to standard output and the verdict to standard error, so a caller can tell
    // them apart.
    expect_one_error_line(result, device + " is not a card: it has no partition table");
}

TEST_F(DeviceErrors, DirectoryIsNotADevice) {
    RunResult result = run_jekt({"ls", dir().string()});
    // The directory exists, so this is exit code 1 for the wrong kind of file and not for a
    // missing one.
    EXPECT_EQ(result.exit_code, 1);
    expect_one_error_line(result, "not a block device or an image file");
}

} // namespace
} // namespace jekttest
