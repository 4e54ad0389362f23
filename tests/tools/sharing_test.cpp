// Several processes on one card: writers take turns, readers share it, and
// a process kept waiting is told which process holds the card.
#include "harness.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jekttest {
namespace {

// Sets an environment variable for the tool runs of one test.
class ScopedEnv {
public:
    // Keeps the pointer, not a copy, so the name must outlive the object; the tests pass literals.
    // Create it before starting a tool, which inherits the environment as it is at that moment.
    ScopedEnv(const char *name, const char *value) : name_(name) { ::setenv(name, value, 1); }
    // Removes the variable; a value it had before the test is not put back.
    ~ScopedEnv() { ::unsetenv(name_); }

private:
    const char *name_;
};

class Sharing : public CardTest {};

// Two `jekt put` into one folder at once with a `jekt ls` beside them. The
// wait bound is far above any put, so both must land whole.
TEST_F(Sharing, TwoWritersAndAReaderNeverCorruptTheCard) {
    ScopedEnv wait("JEKT_LOCK_WAIT_MS", "120000");
    struct Written {
        std::string card_path;
        std::vector<unsigned char> bytes;
    };
    // Kept until the last round is over, so that damage done to an early file by a later put is
    // found as well.
    std::vector<Written> written;
    for (int round = 0; round < 50; ++round) {
        std::vector<std::vector<std::string>> commands;
        std::vector<Written> offered;
        for (int writer = 0; writer < 2; ++writer) {
            const uint32_t seed = uint32_t(round * 2 + writer);
            char name[64];
            // The round becomes the minute and the writer the channel, so no name comes twice:
            // round 7, second writer, gives 20261215_000700_NF_C2.mp4.
            std::snprintf(name, sizeof name, "/DRIVING/20261215_%02d%02d00_NF_C%d.mp4", round / 60, round % 60,
                          writer + 1);
            // Seed and size change with each put. Round 3, second writer, has seed 7 and 60000 +
            // 16177 = 76177 bytes.
            offered.push_back({name, pattern_bytes(60000 + seed * 2311 % 200000, seed)});
            fs::path source = path("source" + std::to_string(writer));
            write_bytes(source, offered.back().bytes);
            commands.push_back({"put", card(), source.string(), name});
        }
        commands.push_back({"ls", card(), "DRIVING"});
        // Results are read in the order of the commands: 0 and 1 are the puts, 2 is the listing.
        std::vector<RunResult> results = run_jekt_together(commands);
        for (int writer = 0; writer < 2; ++writer) {
            ASSERT_EQ(results[writer].exit_code, 0) << "round " << round << ": " << results[writer].err;
            written.push_back(offered[writer]);
        }
        ASSERT_EQ(results[2].exit_code, 0) << "round " << round << ": " << results[2].err;
    }
    for (const Written &w : written) {
        // Each pass writes to the same copy path, hence --force.
        RunResult got = run_jekt({"get", card(), w.card_path, path("copy").string(), "--force"});
        ASSERT_EQ(got.exit_code, 0) << w.card_path << ": " << got.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both byte vectors.
        EXPECT_TRUE(read_bytes(path("copy")) == w.bytes) << w.card_path << " came back with other bytes";
    }
    RunResult fsck = run_jekt({"fsck", card()});
    EXPECT_EQ(fsck.exit_code, 0) << fsck.out << fsck.err;
    // One line for each file and one for the folder heading: 50 rounds of two puts make 101 lines.
    EXPECT_EQ(lines_of(run_jekt({"ls", card(), "DRIVING"}).out).size(), 1 + written.size());
}

// Another program holds the card as a reader or as a writer.
class HeldCard : public Sharing {
protected:
    // The open mode follows the lock, since a write lock needs a descriptor open for writing and a
    // read lock one open for reading.
    void hold(short kind) {
        fd_ = ::open(card().c_str(), kind == F_WRLCK ? O_RDWR : O_RDONLY);
        ASSERT_GE(fd_, 0);
        // Zeroed start and length cover the whole file, and an open file description lock requires
        // l_pid to be 0. Such a lock belongs to this open of the file, so closing another
        // descriptor of the card in this process does not drop it.
        struct flock fl {};
        fl.l_type = kind;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd_, F_OFD_SETLK, &fl), 0);
    }
    // Closing the descriptor releases the lock before the base class cleans up. It stays -1 if
    // nothing was opened.
    void TearDown() override {
        if (fd_ >= 0)
            ::close(fd_);
        Sharing::TearDown();
    }

private:
    int fd_ = -1;
};

struct HoldCase {
    const char *label;
    short held;
    const char *command;
    int exit_code; // 0: the command ran, else refused with this status
};

// The fixture already derives from a test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HeldCards : public HeldCard, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HeldCards, ReadersShareAWriterWaitsThenNamesTheHolder) {
    const HoldCase &c = GetParam();
    put("/EVENT/20261215_101500_EV_C1.mp4", pattern_bytes(5000, 3));
    write_bytes(path("new.bin"), pattern_bytes(7000, 4));
    const uint64_t before = data_digest(card());
    // The card is filled and its digest taken before this point, so the setup never has to get
    // past the lock.
    hold(c.held);
    // The lock is held until TearDown, so waiting cannot succeed; 200 ms makes the refused cases
    // end soon.
    ScopedEnv wait("JEKT_LOCK_WAIT_MS", "200");
    std::vector<std::string> args = {c.command, card()};
    if (std::string(c.command) == "put")
        args = {"put", card(), path("new.bin").string(), "/EVENT/20261215_101600_EV_C1.mp4"};
    if (std::string(c.command) == "get")
        args = {"get", card(), "/EVENT/20261215_101500_EV_C1.mp4", path("copy").string()};
    RunResult r = run_jekt(args);
    ASSERT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (c.exit_code == 0)
        return;
    // The lock is taken by the test itself, so the process named must be this one.
    const std::string holder = "in use by process " + std::to_string(::getpid()) + " (";
    EXPECT_NE(r.err.find(holder), std::string::npos) << r.err;
    // The word describes what the holder does, not the refused command: a put blocked by a reader
    // reports "reading".
    EXPECT_NE(r.err.find(c.held == F_WRLCK ? ") writing" : ") reading"), std::string::npos) << r.err;
    EXPECT_EQ(data_digest(card()), before) << "a refused command changed the card";
}

// Readers pass beside a reader, while put needs the card to itself and a writer shuts out
// everyone. A refused fsck exits with 2, apart from the 1 it gives for findings.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldCards,
    ::testing::Values(HoldCase{"ReaderThenLs", F_RDLCK, "ls", 0}, HoldCase{"ReaderThenGet", F_RDLCK, "get", 0},
                      HoldCase{"ReaderThenInfo", F_RDLCK, "info", 0}, HoldCase{"ReaderThenFsck", F_RDLCK, "fsck", 0},
                      HoldCase{"ReaderThenPut", F_RDLCK, "put", 1}, HoldCase{"WriterThenLs", F_WRLCK, "ls", 1},
                      HoldCase{"WriterThenGet", F_WRLCK, "get", 1}, HoldCase{"WriterThenFsck", F_WRLCK, "fsck", 2},
                      HoldCase{"WriterThenPut", F_WRLCK, "put", 1}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace jekttest
