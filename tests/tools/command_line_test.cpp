// Every program's command line as a user meets it: --help on standard output
// with exit 0; mistakes and failures told in words, with their cause, on
// standard error with a non-zero exit; the manual page naming every option
// the usage text names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built programs as child processes and checks what a user would see: exit code, standard
// output and standard error. The table in programs() drives the checks that hold for every
// program, so a new row there brings its help, unknown-option and manual page checks with it.
// CommandLine gives each test a folder of its own, and its run() starts a program inside that
// folder and returns an Outcome. Relative file names in the argument lists therefore mean files
// the test made there.
struct Program {
    std::string name;
    std::string path;
};

// The paths are macros set by the build. The table is a function-local static, so references into
// it, such as those path_of returns, stay valid for the rest of the run.
const std::vector<Program> &programs() {
    static const std::vector<Program> all = {
        {"jekt", JEKT_CLI_PATH},
        {"dashview-play", DASHVIEW_PLAY_PATH},
        {"dashview-recgen", DASHVIEW_RECGEN_PATH},
        {"dashview-telemetry", DASHVIEW_TELEMETRY_PATH},
        {"dashview-recover", DASHVIEW_RECOVER_PATH},
        {"dashview", DASHVIEW_PATH},
        {"dashview-export", DASHVIEW_EXPORT_PATH},
    };
    return all;
}

const std::string &path_of(const std::string &name) {
    for (const Program &p : programs())
        if (p.name == name)
            return p.path;
    throw std::invalid_argument(name);
}

// exit_code stays -1 when the fork or the wait fails or a signal ends the program. No test expects
// -1, so a crash cannot pass for an ordinary failure.
struct Outcome {
    int exit_code = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error; callers for whom that matters
// have to check for it.
std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "command-line-XXXXXX").string();
        // mkdtemp replaces the six X in the buffer itself, so dir_ can only be taken from pattern
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Runs in the test's folder, without a display: the window program
    // reads its command line on Qt's offscreen platform.
    Outcome run(const std::string &program, const std::vector<std::string> &args) const {
        // Each run truncates and refills these two files, so runs within one test must follow one
        // another. The leading dot keeps them apart from the files the tests make.
        const fs::path out = dir_ / ".out", err = dir_ / ".err";
        pid_t pid = ::fork();
        if (pid == 0) {
            // From here to execv the code runs in the child, so the changed streams, folder and
            // environment do not reach the test process. A failed step leaves with 127, which no
            // test expects.
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr) || ::chdir(dir_.c_str()) != 0)
                ::_exit(127);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            // execv takes pointers to non-const char but does not change the strings. They belong
            // to the program table and to args, and both outlive the call.
            std::vector<char *> argv{const_cast<char *>(path_of(program).c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        Outcome r;
        // Waiting comes before the files are read, because the program may write until it ends.
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.exit_code = WEXITSTATUS(status);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

private:
    fs::path dir_;
};

TEST_F(CommandLine, HelpGoesToStandardOutputAndSucceeds) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
    };
    // Seven programs with two spellings each, plus the five mixed command lines below, make 19
    // cases.
    std::vector<Case> cases;
    for (const Program &p : programs())
        for (const char *help : {"--help", "-h"})
            cases.push_back({p.name, {help}});
    // Asked for among other arguments, it is still help.
    cases.push_back({"dashview-recgen", {"file", "clip.mp4", "--help"}});
    cases.push_back({"dashview-play", {"clip.mp4", "--help"}});
    cases.push_back({"dashview-recover", {"cut.mp4", "--help"}});
    cases.push_back({"jekt", {"info", "--help"}});
    cases.push_back({"dashview-export", {"card.img", "--verify", "--help"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + " " + c.args.back());
        Outcome r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("usage: " + c.program)) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // clip.mp4 was named to dashview-recgen together with --help; asking for help must not create
    // it.
    EXPECT_FALSE(fs::exists(path("clip.mp4")));
}

TEST_F(CommandLine, UnknownOptionsAreUsageErrorsOnStandardError) {
    for (const Program &p : programs()) {
        SCOPED_TRACE(p.name);
        Outcome r = run(p.name, {"--bogus"});
        // Status 2 stands for a command line that is wrong in itself, while most failures met
        // during the work give 1.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(p.name + ": ")) << r.err;
        EXPECT_NE(r.err.find("--bogus"), std::string::npos) << r.err;
    }
}

TEST_F(CommandLine, FailuresAreToldInWordsWithTheirCause) {
    {
        std::ofstream noise(path("noise.bin"), std::ios::binary);
        // Repeatable noise: the unsigned product wraps, and the cast keeps bits 13 to 20 of it.
        // For i = 0 the byte is 0; for i = 1 it is 2654435761 >> 13 = 324027, whose low byte is
        // 187.
        for (int i = 0; i < (1 << 20); ++i)
            noise.put(char((i * 2654435761u) >> 13));
    }
    fs::resize_file(path("noise.bin"), 1 << 20);
    { std::ofstream small(path("small.img")); }
    // Whole MiB are reported, so the message expected below says 9, not 9.5.
    fs::resize_file(path("small.img"), 9728 * 1024); // 9.5 MiB
    // Sparse: sector counts are 32-bit, so 2 TiB is one sector too many.
    constexpr uint64_t kTwoTiB = uint64_t(1) << 41;
    // 2 TiB is 2097152 MiB, or 2^32 sectors of 512 bytes. The largest whole number of MiB below
    // that is 2097151, the limit the message names, and the second image holds 2097153.
    for (auto [name, size] : {std::pair{"two_tib.img", kTwoTiB}, std::pair{"over.img", kTwoTiB + (1 << 20)}}) {
        { std::ofstream image(path(name)); }
        fs::resize_file(path(name), size);
    }
    fs::create_directory(path("folder.mp4"));
    // A pipe nobody writes: opening it for reading would wait for good.
    ASSERT_EQ(::mkfifo(path("card.fifo").c_str(), 0600), 0);
    // says must occur somewhere in standard error. exit_code defaults to 1, so only the cases that
    // end with 2 spell it out: usage errors, and fsck and repair on something they cannot read.
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string says;
        int exit_code = 1;
    };
    // A case should be wrong in one respect only, so that the message under test is the one
    // reached: "absent" fails on opening the source, while "." opens and then lacks the recording.
    const Case cases[] = {
        {"jekt", {"info", "noise.bin"}, "noise.bin is not a card"},
        {"jekt", {"format", "small.img", "--yes"}, "the card is too small: 9 MiB"},
        {"jekt", {"format", "two_tib.img", "--yes"}, "reaches only 2097151 MiB"},
        {"jekt", {"format", "over.img", "--yes"}, "it holds 2097153 MiB"},
        {"jekt", {"fsck", "card.fifo"}, "card.fifo: not a block device or an image file", 2},
        {"jekt", {"repair", "card.fifo"}, "card.fifo: not a block device or an image file", 2},
        {"jekt", {"ls", "card.fifo"}, "card.fifo: not a block device or an image file"},
        {"dashview-recover", {"card.fifo", "out.mp4"}, "card.fifo: it is not a regular file"},
        {"dashview-recover", {"folder.mp4", "out.mp4"}, "folder.mp4: it is a directory"},
        {"dashview-recover", {"/dev/urandom", "out.mp4"}, "/dev/urandom: it is not a regular file"},
        {"dashview-telemetry", {"noise.bin"}, "not laid out as this camera's MP4 recordings are"},
        {"dashview-telemetry", {"absent.mp4"}, "absent.mp4: No such file or directory"},
        {"dashview-recover", {"absent.mp4", "out.mp4"}, "absent.mp4: No such file or directory"},
        {"dashview-play", {"absent.mp4"}, "absent.mp4"},
        {"dashview-export",
         {"absent", "20240517_083000_NF", "--from", "1", "--to", "2", "--out", "p"},
         "cannot open absent: No such file or directory"},
        {"dashview-export",
         {".", "20240517_083000_NF", "--from", "1", "--to", "2", "--out", "p"},
         "no recording called 20240517_083000_NF in the source"},
        {"dashview-export", {"--verify", "folder.mp4"}, "cannot read folder.mp4/manifest.json"},
        {"dashview-export", {"--verify", "noise.bin"}, "cannot read noise.bin/manifest.json"},
        {"dashview-export", {"a", "b", "--from", "x", "--to", "2", "--out", "p"}, "--from takes seconds", 2},
        {"dashview-export", {"a", "b", "--from", "3", "--to", "2", "--out", "p"}, "--to must be after --from", 2},
        {"dashview-export", {"a", "b", "--from", "1", "--to", "2"}, "no --out DIR", 2},
        {"dashview-export", {"a", "--from", "1", "--to", "2", "--out", "p"}, "no NAME of a recording after a", 2},
        {"dashview-export", {"a", "b", "--to", "2", "--out", "p"}, "the range needs --from and --to", 2},
        {"dashview-export",
         {"a", "b", "--from", "1", "--to", "2", "--out", "p", "--mosaic=tiles"},
         "--mosaic takes grid or front, not \"tiles\"",
         2},
        {"dashview-export",
         {"a", "b", "--from", "1", "--to", "2", "--out", "p", "--mosaic", "--units", "knots"},
         "--units takes km/h or mph, not \"knots\"",
         2},
        {"dashview-export", {"--verify", "p", "--out", "q"}, "--verify DIR takes nothing else", 2},
    };
    for (const Case &c : cases) {
        std::string line = c.program;
        for (const std::string &a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        Outcome r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.program + ": ")) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Numbers are for the program, not for its user.
        for (const char *code : {"code 0", "result -", "the file is empty"})
            EXPECT_EQ(r.err.find(code), std::string::npos) << r.err;
    }
}

// The options a usage text names, "--name" without its value.
std::set<std::string> options_in(const std::string &text) {
    std::set<std::string> found;
    // Takes "--mosaic=tiles" as "--mosaic", since the scan stops at the first character that is no
    // lowercase letter, digit or minus. The set drops repeats.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) ||
                                     std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        // A bare "--" and a ruled line of minus signs are passed over: a name needs a lowercase
        // letter right after the two minus signs.
        if (end > at + 2 && std::islower(static_cast<unsigned char>(text[at + 2])))
            found.insert(text.substr(at, end - at));
        // The loop header adds 2 again, so the search goes on exactly at end. For "--out" at 0,
        // end is 5, at becomes 3 and the next search starts at 5.
        at = end - 2;
    }
    return found;
}

// A manual page's text with roff's escaped minus signs as plain ones.
std::string unescaped(std::string man) {
    // Only the backslash is erased, so the search can go on from the same place: "\-\-out" becomes
    // "-\-out", then "--out".
    for (size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at))
        man.erase(at, 1);
    return man;
}

TEST_F(CommandLine, ManualPagesNameEveryOptionOfTheUsage) {
    for (const Program &p : programs()) {
        SCOPED_TRACE(p.name);
        // The options are gathered from the running program, so an option added to its usage text
        // is looked for in the manual without a change here.
        std::string usage = run(p.name, {"--help"}).out;
        if (p.name == "jekt")
            for (const char *command :
                 {"info", "ls", "get", "put", "mkcard", "format", "fsck", "repair", "mount", "umount"})
                usage += run(p.name, {command, "--help"}).out;
        // jekt's commands have usage texts of their own, yet they share the one page jekt.1, which
        // must name the options of all ten.
        const std::string man = unescaped(slurp(fs::path(PACKAGING_DIR) / (p.name + ".1")));
        // A page that is missing or unreadable comes back empty from slurp and stops the test
        // here, instead of one failure per option.
        ASSERT_FALSE(man.empty());
        for (const std::string &option : options_in(usage))
            EXPECT_NE(man.find(option), std::string::npos) << option << " is not in " << p.name << ".1";
    }
}

} // namespace
