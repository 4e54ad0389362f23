// dashview-export run as a user runs it, on a card image and on a folder of
// recordings made by dashview-recgen: the package it leaves, what
// dashview-telemetry reads from its clips, --verify on a changed byte, and
// the refusals and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the program could not be started by fork or was ended by a signal, so a
// crash cannot be taken for an exit status of 0 or 1.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error; a missing manifest then shows
// up as a text that was not found.
std::string Slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Limits {
    uint64_t fileBytes = 0; // a stand-in for a full disk
    uid_t user = 0;         // run as this user when not 0
    bool unsetDisplay = false;
};

// Runs one program to its end and returns its exit status and output. The output goes to files,
// not pipes, so a program that prints a lot cannot block while the parent waits. The two file
// names are fixed, so runs sharing a scratch folder must not overlap. `program` has to be a path,
// as execv does not search PATH.
Outcome RunTool(const std::string &program, const std::vector<std::string> &args, const fs::path &scratch,
                Limits limits = {}) {
    const fs::path out = scratch / ".out", err = scratch / ".err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Done before the change of user below, since that user may have no right to create files
        // in the scratch folder.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        // Past the limit, a write normally raises SIGXFSZ and kills the process. Ignored, a
        // setting that survives execv, the write fails with "File too large" and the program has
        // to deal with it. The limit holds for each file the child writes, its redirected output
        // included.
        if (limits.fileBytes) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(limits.fileBytes), rlim_t(limits.fileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.unsetDisplay)
            ::unsetenv("DISPLAY");
        // The group goes first: after setuid the process would no longer have the right to change
        // it. Status 126 marks a failure here, 127 one of the redirection or of execv.
        if (limits.user && (::setgid(limits.user) != 0 || ::setuid(limits.user) != 0))
            ::_exit(126);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    Outcome r;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Directory order is unspecified, hence the sort. Names beginning with a dot are returned too, so
// a hidden leftover of a failed export would be noticed.
std::vector<std::string> Entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The second recording starts 4 s after the first, exactly its length, so together they cover
// seconds 0 to 8 without a gap.
const std::string kFirst = "20240517_083000_NF", kSecond = "20240517_083004_NF";

// Two recordings of two channels, 4 s each, as a folder and on a card image.
class ExportTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a string of its own that it can
        // write to; afterwards `pattern` holds the real path.
        std::string pattern = (fs::temp_directory_path() / "export-tool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // mkdtemp gives the folder to its owner alone. The test that runs the export as another
        // user needs to get through it and read the recordings.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        const fs::path driving = dir_ / "recordings/DRIVING";
        for (const char *channel : {"1", "2"})
            Make(DASHVIEW_RECGEN_PATH, {"file", driving.string(), "--trip", "2", "--channel", channel, "--seconds", "4",
                                        "--start", "2024-05-17 08:30:00"});
        Make(JEKT_CLI_PATH, {"mkcard", card(), "--size", "1G"});
        // The card receives the same files under the same names, so tests can use either source
        // with the same recording names.
        for (const auto &e : fs::directory_iterator(driving))
            Make(JEKT_CLI_PATH, {"put", card(), e.path().string(), "/DRIVING/" + e.path().filename().string()});
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Make(const std::string &program, const std::vector<std::string> &args) {
        const Outcome r = RunTool(program, args, dir_);
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    }
    Outcome Export(const std::vector<std::string> &args, Limits limits = {}) const {
        return RunTool(DASHVIEW_EXPORT_PATH, args, dir_, limits);
    }
    std::string card() const { return (dir_ / "card.img").string(); }
    // Packages go into a folder of their own, away from the card, the recordings and RunTool's
    // output files. Entries(out()) thus shows exactly what an export left behind.
    fs::path out(const std::string &name = {}) const { return name.empty() ? dir_ / "out" : dir_ / "out" / name; }
    fs::path dir_;
};

TEST_F(ExportTool, PacksARangeOffACardThatTheTelemetryToolReadsAndVerifyRechecks) {
    // The range crosses from one recording into the next: 1.5 s from the first, which ends at 4,
    // and 2.5 s from the second. That is why the manifest must name four source files, two for
    // each channel.
    const Outcome made = Export({card(), kFirst, "--from", "2.5", "--to", "6.5", "--out", out("p").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("0.5 s before the marked moment"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("cutting " + kFirst + "_C1_2.5-6.5s.mp4: 100%"), std::string::npos) << made.err;
    const std::string manifest = Slurp(out("p/manifest.json"));
    for (const std::string &name : {kFirst + "_C1.mp4", kFirst + "_C2.mp4", kSecond + "_C1.mp4", kSecond + "_C2.mp4"})
        EXPECT_NE(manifest.find("\"card_path\": \"/DRIVING/" + name + "\""), std::string::npos) << name;

    // Four seconds of speed and position, as Dashview reads them.
    const fs::path clip = out("p/clips/" + kFirst + "_C1_2.5-6.5s.mp4");
    const Outcome read = RunTool(DASHVIEW_TELEMETRY_PATH, {clip.string()}, dir_);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("25 accelerometer samples, 5 GPS fixes"), std::string::npos) << read.out;

    Outcome verified = Export({"--verify", out("p").string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.out.find("8 files match"), std::string::npos) << verified.out;
    {
        // Opening for both reading and writing keeps the content, where writing alone would
        // truncate it. One byte is overwritten and the length stays the same, so the recheck can
        // only notice it by content. The block closes the file, which puts the byte on disk before
        // the next run.
        std::fstream f(clip, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3000);
        f.put('\x7f');
    }
    verified = Export({"--verify", out("p").string()});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.out.find("clips/" + kFirst + "_C1_2.5-6.5s.mp4: changed"), std::string::npos) << verified.out;
    EXPECT_NE(verified.err.find("does not verify"), std::string::npos) << verified.err;
}

TEST_F(ExportTool, ReportAddsAPdfThatVerifyRechecksAndThatRendersWithoutADisplay) {
    const fs::path package = out("r");
    const Outcome made = Export({card(), kFirst, "--from", "1", "--to", "6", "--out", package.string(), "--report"},
                                {.unsetDisplay = true});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(Slurp(package / "report.pdf").starts_with("%PDF-"));
    EXPECT_NE(Slurp(package / "manifest.json").find("\"report.pdf\""), std::string::npos);
    const Outcome verified = Export({"--verify", package.string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    // One more than the 8 files of a package without a report: report.pdf is covered by the
    // recheck as well.
    EXPECT_NE(verified.out.find("9 files match"), std::string::npos) << verified.out;
    // Everything that needs no extra tool has been checked by now, so a machine without pdftoppm
    // loses only the rendering below.
    if (RunTool("/bin/sh", {"-c", "command -v pdftoppm"}, dir_).status != 0)
        GTEST_SKIP() << "pdftoppm (Debian's poppler-utils, see install-deps.sh) is not installed";
    // pdftoppm numbers its pictures by page, so the listing gives the page count, and a fourth
    // page would fail as a missing one does. The low resolution is enough because nobody looks at
    // the pictures. The && chain passes on a failed rendering as a non-zero status.
    const Outcome pages = RunTool("/bin/sh",
                                  {"-c", "cd '" + dir_.string() + "' && pdftoppm -r 20 -png '" +
                                             (package / "report.pdf").string() + "' page && ls page-*.png"},
                                  dir_);
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "page-1.png\npage-2.png\npage-3.png\n");
}

// The one picture of every camera alone: the recordings, the range's car
// data and the mosaic, which the recheck covers like any clip.
TEST_F(ExportTool, PacksTheMosaicOfARangeOffACardAndVerifyRechecksIt) {
    const std::string name = kFirst + "_front_2.5-6.5s.mp4";
    const Outcome made = Export({card(), kFirst, "--from", "2.5", "--to", "6.5", "--out", out("p").string(), "--mosaic",
                                 "front", "--units", "mph"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("composing " + name + ": 100%"), std::string::npos) << made.err;
    // Exactly one entry: with a mosaic asked for, no separate clips of the channels may appear
    // beside it.
    EXPECT_EQ(Entries(out("p/clips")), std::vector<std::string>{name});
    EXPECT_NE(Slurp(out("p/manifest.json")).find("\"layout\": \"front\""), std::string::npos);

    Outcome verified = Export({"--verify", out("p").string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    // One less than the 8 files of the same range without a mosaic, as a single picture takes the
    // place of the clips of two channels.
    EXPECT_NE(verified.out.find("7 files match"), std::string::npos) << verified.out;
    {
        std::fstream f(out("p/clips/" + name), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2000);
        f.put('\x7f');
    }
    verified = Export({"--verify", out("p").string()});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.out.find("clips/" + name + ": changed"), std::string::npos) << verified.out;
}

TEST_F(ExportTool, RefusesAnExistingPackageAndLeavesItAsItWas) {
    const std::vector<std::string> args = {
        (dir_ / "recordings").string(), kSecond + "_C2.mp4", "--from", "0", "--to", "1", "--out", out("p").string()};
    ASSERT_EQ(Export(args).status, 0);
    const std::string manifest = Slurp(out("p/manifest.json"));
    const Outcome again = Export(args);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(out("p").string() + " already exists"), std::string::npos) << again.err;
    EXPECT_EQ(Slurp(out("p/manifest.json")), manifest);
    // The refused second run must not leave a half-made package under another name next to the
    // first.
    EXPECT_EQ(Entries(out()), std::vector<std::string>{"p"});
}

TEST_F(ExportTool, AFullDiskOrAFolderWithoutRightsIsToldAndLeavesNothing) {
    const std::vector<std::string> args = {
        (dir_ / "recordings").string(), kFirst, "--from", "1", "--to", "6", "--out", out("p").string()};
    // Full while copying the recordings, and while cutting the clips (a
    // recording here is some 60 kB).
    const struct {
        uint64_t bytes;
        std::string says;
    } full[] = {
        {20000, "cannot copy " + (dir_ / "recordings/DRIVING" / (kFirst + "_C1.mp4")).string() +
                    ": writing the destination failed (File too large)"},
        {75000, "the clip of channel 1: cannot write " + out("p/clips/" + kFirst + "_C1_1-6s.mp4").string() +
                    ": File too large"},
    };
    for (const auto &f : full) {
        const Outcome r = Export(args, {.fileBytes = f.bytes});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
        // By the second failure the recordings had already been copied, so an empty folder here
        // shows that finished parts of the package are removed too.
        EXPECT_EQ(Entries(out()), std::vector<std::string>{});
    }

    // Root writes anywhere: the refusal is met as an ordinary user.
    Limits user;
    // Only root may switch to another user, and the write bit does not hold root back. So root
    // runs the tool as user 65534, who does not own the folder, and anyone else takes the write
    // permission from the folder instead.
    if (::geteuid() == 0)
        user.user = 65534;
    else
        fs::permissions(out(), fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome refused = Export(args, user);
    // Restored before the checks, because the steps below create a file in this folder and
    // TearDown has to empty it.
    fs::permissions(out(), fs::perms::owner_all);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot write in " + out().string() + ": Permission denied"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Entries(out()), std::vector<std::string>{});

    // A file taken for the folder: no package "exists" under it, and root
    // cannot write there either.
    std::ofstream(out("file")) << "mine";
    const Outcome underFile =
        Export({(dir_ / "recordings").string(), kFirst, "--from", "1", "--to", "6", "--out", out("file/p").string()});
    EXPECT_EQ(underFile.status, 1);
    EXPECT_NE(underFile.err.find("cannot write in " + out("file").string() + ": Not a directory"), std::string::npos)
        << underFile.err;
    // The file that stood in the way must survive with its content: clearing up after the failure
    // may remove only what the export itself made.
    EXPECT_EQ(Entries(out()), std::vector<std::string>{"file"});
    EXPECT_EQ(Slurp(out("file")), "mine");
}

} // namespace
