// Writers killed on a shared card. Each round two writer processes put a
// file each into one folder while `jekt ls` or `jekt get` reads beside them;
// some writers are killed, at points drawn from a seed:
//   - from outside (SIGKILL) after exactly N bytes: the writer waits for the
//     test between chunks, so N does not depend on timing;
//   - by itself just before its device write number W, inside the library;
//   - from outside (SIGKILL) at a random moment, M microseconds after it
//     started, while it writes as fast as it can: wherever that lands.
// After each round:
//   - `jekt fsck` reports nothing but "never closed" files of killed writers;
//   - a killed writer's file is absent, listed "(not committed)", or (killed
//     after the close reached the card) whole: never committed with other
//     bytes;
//   - every file whose writer exited 0 reads back byte for byte, and no file
//     committed earlier is lost or changed, unless a writer said it deleted
//     it to make room;
//   - the next writer opens the card: a killed process holds no lock.
// The readers beside the writers must succeed too.
//
// JEKT_KILL_SEED and JEKT_KILL_ROUNDS choose a longer campaign, e.g.
//   JEKT_KILL_ROUNDS=300 JEKT_KILL_SEED=7 jekt_cli_tests --gtest_filter='KillCampaign.*'
#include "../harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jekttest {
namespace {

constexpr size_t kChunk = 64 * 1024; // as the writer writes
constexpr uint32_t kDefaultSeed = 20261215;
constexpr int kDefaultRounds = 6;
// A put of up to four chunks makes up to eight device writes (a cluster
// each, then the table and the entry); one more lets some writers live.
constexpr long kWritesPerPut = 9;

uint32_t env_number(const char *name, uint32_t fallback) {
    const char *v = std::getenv(name);
    return v && *v ? uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

enum class Fate { lives, killed_after_bytes, dies_at_write, killed_at_moment };

struct Plan {
    std::string card_path;
    std::vector<unsigned char> bytes;
    Fate fate = Fate::lives;
    size_t kill_after = 0; // bytes, for killed_after_bytes
    long die_at = 0;       // device write, for dies_at_write
    int kill_after_us = 0; // after its start, for killed_at_moment
};

std::string describe(const Plan &p) {
    switch (p.fate) {
    case Fate::lives:
        return p.card_path + " (left alone)";
    case Fate::killed_after_bytes:
        return p.card_path + " (killed after " + std::to_string(p.kill_after) + " of " +
               std::to_string(p.bytes.size()) + " bytes)";
    case Fate::dies_at_write:
        return p.card_path + " (killed before device write " + std::to_string(p.die_at) + ")";
    case Fate::killed_at_moment:
        return p.card_path + " (killed " + std::to_string(p.kill_after_us) + " us after its start)";
    }
    return p.card_path;
}

// One writer process, fed chunk by chunk through its stdin.
struct Writer {
    Plan plan;
    pid_t pid = -1;
    int to = -1, from = -1;
    FILE *err = nullptr;
    std::string pending;
    std::vector<std::string> deleted;
    int status = 0;
    std::chrono::steady_clock::time_point kill_at{}; // for killed_at_moment; cleared once sent
};

void start_writer(Writer &w, const fs::path &source, const std::string &card) {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    w.err = std::tmpfile();
    std::vector<std::string> args = {CARD_WRITER_PATH, card, source.string(), w.plan.card_path};
    if (w.plan.fate == Fate::dies_at_write)
        args.push_back(std::to_string(w.plan.die_at));
    std::fflush(nullptr);
    w.pid = ::fork();
    if (w.pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(fileno(w.err), STDERR_FILENO);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    w.to = in[1];
    w.from = out[0];
    if (w.plan.fate == Fate::killed_at_moment)
        w.kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(w.plan.kill_after_us);
}

void stop_feeding(Writer &w) {
    if (w.to >= 0)
        ::close(w.to);
    w.to = -1;
}

void on_line(Writer &w, const std::string &line) {
    if (line.rfind("deleted ", 0) == 0) {
        w.deleted.push_back(line.substr(8));
        return;
    }
    if (line.rfind("wrote ", 0) != 0 || w.to < 0)
        return;
    if (w.plan.fate == Fate::killed_after_bytes && std::stoul(line.substr(6)) == w.plan.kill_after) {
        ::kill(w.pid, SIGKILL);
        stop_feeding(w);
        return;
    }
    const char go = 'g';
    if (::write(w.to, &go, 1) != 1) // the writer killed itself
        stop_feeding(w);
}

// Sends the kills whose moment has come; how long until the next one is due
// (ms, -1 for none).
int kill_due(std::vector<Writer> &writers) {
    using namespace std::chrono;
    int wait_ms = -1;
    const auto now = steady_clock::now();
    for (Writer &w : writers) {
        if (w.kill_at == steady_clock::time_point{} || w.from < 0)
            continue;
        if (now >= w.kill_at) {
            ::kill(w.pid, SIGKILL);
            stop_feeding(w);
            w.kill_at = {};
            continue;
        }
        const int ms = int(duration_cast<milliseconds>(w.kill_at - now).count()) + 1;
        wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
    }
    return wait_ms;
}

// Feeds and kills the writers until both have ended.
void drive(std::vector<Writer> &writers) {
    for (;;) {
        const int wait_ms = kill_due(writers);
        std::vector<pollfd> fds;
        std::vector<Writer *> owners;
        for (Writer &w : writers)
            if (w.from >= 0) {
                fds.push_back({w.from, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty())
            break;
        if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
            ASSERT_EQ(errno, EINTR);
            continue;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Writer &w = *owners[i];
            char buffer[512];
            ssize_t n = ::read(w.from, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(w.from);
                w.from = -1;
                stop_feeding(w);
                ::waitpid(w.pid, &w.status, 0);
                continue;
            }
            w.pending.append(buffer, size_t(n));
            for (size_t end; (end = w.pending.find('\n')) != std::string::npos;) {
                std::string line = w.pending.substr(0, end);
                w.pending.erase(0, end + 1);
                on_line(w, line);
            }
        }
    }
}

std::string stderr_of(Writer &w) {
    std::string text;
    std::rewind(w.err);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, w.err)) > 0;)
        text.append(buffer, n);
    std::fclose(w.err);
    return text;
}

// "/DRIVING/NAME" -> size, from `jekt ls CARD DRIVING`.
std::map<std::string, uint64_t> listing(const std::string &card, std::set<std::string> *not_committed) {
    RunResult r = run_jekt({"ls", card, "DRIVING"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, uint64_t> files;
    for (const std::string &line : lines_of(r.out)) {
        std::istringstream in(line);
        uint64_t size;
        std::string name;
        if (!(in >> size >> name))
            continue;
        files["/DRIVING/" + name] = size;
        if (line.find("(not committed)") != std::string::npos)
            not_committed->insert("/DRIVING/" + name);
    }
    return files;
}

class KillCampaign : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ::setenv("JEKT_LOCK_WAIT_MS", "120000", 1); // far above any put: a lock is never waited out
        old_pipe_ = ::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        ::signal(SIGPIPE, old_pipe_);
        ::unsetenv("JEKT_LOCK_WAIT_MS");
        CardTest::TearDown();
    }

    Plan plan_writer(std::mt19937 &rng, int round, int writer) {
        Plan p;
        char name[64];
        std::snprintf(name, sizeof name, "/DRIVING/20261215_%02d%02d%02d_NF_C%d.mp4", round / 3600 % 24,
                      round / 60 % 60, round % 60, writer + 1);
        p.card_path = name;
        const size_t size = 1 + rng() % (4 * kChunk);
        p.bytes = pattern_bytes(size, rng());
        switch (rng() % 4) {
        case 0:
            break;
        case 1:
            p.fate = Fate::killed_after_bytes;
            p.kill_after = std::min(size, (rng() % (size / kChunk + 2)) * kChunk);
            break;
        case 2:
            // Up to about a put's length: some land before the card is
            // opened, some in the writes, some after the close.
            p.fate = Fate::killed_at_moment;
            p.kill_after_us = int(rng() % 40000);
            break;
        default:
            p.fate = Fate::dies_at_write;
            p.die_at = long(1 + rng() % kWritesPerPut);
        }
        return p;
    }

    // Checks one file against what was put: listed with its size, and the
    // same bytes back.
    void expect_whole(const std::string &card_path, const std::vector<unsigned char> &bytes,
                      const std::map<std::string, uint64_t> &listed) {
        auto it = listed.find(card_path);
        ASSERT_NE(it, listed.end()) << card_path << " is gone";
        ASSERT_EQ(it->second, bytes.size()) << card_path << " is listed with another size";
        RunResult got = run_jekt({"get", card(), card_path, path("copy").string(), "--force"});
        ASSERT_EQ(got.exit_code, 0) << card_path << ": " << got.err;
        EXPECT_TRUE(read_bytes(path("copy")) == bytes) << card_path << " came back with other bytes";
    }

    void run_round(std::mt19937 &rng, int round);
    void check_round(std::vector<Writer> &writers);

    struct Tally {
        int killed = 0, absent = 0, not_committed = 0, whole = 0, lived = 0;
    } tally_;
    std::map<std::string, std::vector<unsigned char>> committed_; // every file that must be whole
    std::set<std::string> killed_;                                // files of killed writers
    sighandler_t old_pipe_ = SIG_DFL;
};

void KillCampaign::run_round(std::mt19937 &rng, int round) {
    std::vector<Writer> writers(2);
    for (int i = 0; i < 2; ++i) {
        writers[size_t(i)].plan = plan_writer(rng, round, i);
        write_bytes(path("source" + std::to_string(i)), writers[size_t(i)].plan.bytes);
    }
    // The reader reads a file of an earlier round, or lists the folder.
    std::string earlier;
    if (!committed_.empty() && rng() % 2) {
        auto it = committed_.begin();
        std::advance(it, rng() % committed_.size());
        earlier = it->first;
    }
    std::vector<std::string> read = {"ls", card(), "DRIVING"};
    if (!earlier.empty())
        read = {"get", card(), earlier, path("read").string(), "--force"};
    Started reader = start_jekt(read);
    for (int i = 0; i < 2; ++i)
        start_writer(writers[size_t(i)], path("source" + std::to_string(i)), card());
    if (HasFatalFailure())
        return;
    drive(writers);
    RunResult r = finish_jekt(reader);
    std::set<std::string> deleted;
    for (const Writer &w : writers)
        deleted.insert(w.deleted.begin(), w.deleted.end());
    if (!deleted.count(earlier)) {
        ASSERT_EQ(r.exit_code, 0) << "the reader: " << r.err;
        if (!earlier.empty()) {
            EXPECT_TRUE(read_bytes(path("read")) == committed_.at(earlier)) << earlier << " read with other bytes";
        }
    }
    check_round(writers);
}

// What fsck reports beyond files never closed; the files never closed go
// to `never_closed`.
std::vector<std::string> fsck_findings(const std::string &card, std::set<std::string> *never_closed) {
    RunResult fsck = run_jekt({"fsck", card});
    EXPECT_LE(fsck.exit_code, 1) << fsck.err;
    const std::string open_tail = ": never closed (not committed)";
    std::vector<std::string> others;
    for (const std::string &line : lines_of(fsck.out)) {
        if (line.ends_with(open_tail))
            never_closed->insert(line.substr(0, line.size() - open_tail.size()));
        else if (line.find(": ") != std::string::npos && line.find(" files, ") == std::string::npos)
            others.push_back(line);
    }
    return others;
}

void KillCampaign::check_round(std::vector<Writer> &writers) {
    std::set<std::string> deleted;
    for (const Writer &w : writers)
        for (const std::string &gone : w.deleted) {
            deleted.insert(gone);
            committed_.erase(gone);
            killed_.erase(gone);
        }
    std::set<std::string> not_committed, never_closed;
    const auto listed = listing(card(), &not_committed);
    for (const std::string &line : fsck_findings(card(), &never_closed))
        ADD_FAILURE() << "fsck: " << line;
    EXPECT_EQ(never_closed, not_committed) << "ls and fsck disagree on the files never closed";
    for (const std::string &open : not_committed)
        EXPECT_TRUE(
            killed_.count(open) ||
            std::any_of(writers.begin(), writers.end(),
                        [&](const Writer &w) { return w.plan.card_path == open && w.plan.fate != Fate::lives; }))
            << open << " is not committed, yet its writer was not killed";
    for (const std::string &earlier : killed_) {
        auto it = listed.find(earlier);
        EXPECT_TRUE(it == listed.end() || not_committed.count(earlier))
            << earlier << ", killed in an earlier round, is committed now";
    }
    for (Writer &w : writers) {
        const std::string err = stderr_of(w);
        const std::string &card_path = w.plan.card_path;
        const bool killed = WIFSIGNALED(w.status) && WTERMSIG(w.status) == SIGKILL;
        if (!killed || w.plan.fate == Fate::lives) {
            ASSERT_TRUE(WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0)
                << describe(w.plan) << " ended with status " << w.status << ": " << err;
        } else if (!listed.count(card_path) || not_committed.count(card_path)) {
            killed_.insert(card_path); // absent, or shown as never closed: nothing claims to be whole
            ++tally_.killed;
            ++(listed.count(card_path) ? tally_.not_committed : tally_.absent);
            continue;
        } else {
            ++tally_.killed;
            ++tally_.whole;
        }
        tally_.lived += !killed;
        if (deleted.count(card_path))
            continue; // the other writer made room with it
        // Exited 0, or killed after its close reached the card: whole.
        expect_whole(card_path, w.plan.bytes, listed);
        committed_[card_path] = w.plan.bytes;
    }
    for (auto &[card_path, bytes] : committed_) {
        auto it = listed.find(card_path);
        if (it == listed.end())
            ADD_FAILURE() << card_path << " was committed and is gone";
        else
            EXPECT_EQ(it->second, bytes.size()) << card_path << " was committed and changed its size";
    }
}

TEST_F(KillCampaign, KilledWritersNeverCostCommittedFilesOrLeaveWrongBytes) {
    const uint32_t seed = env_number("JEKT_KILL_SEED", kDefaultSeed);
    const int rounds = int(env_number("JEKT_KILL_ROUNDS", kDefaultRounds));
    std::printf("kill campaign: seed %u, %d rounds (JEKT_KILL_SEED, JEKT_KILL_ROUNDS)\n", seed, rounds);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        run_round(rng, round);
    }
    // Every committed file, whole, at the end; and the card still takes a file.
    std::set<std::string> not_committed;
    const auto listed = listing(card(), &not_committed);
    for (auto &[card_path, bytes] : committed_)
        expect_whole(card_path, bytes, listed);
    put("/DRIVING/20261215_235959_NF_C1.mp4", pattern_bytes(1000, seed));
    std::printf("kill campaign: %d writers lived, %d were killed: %d left nothing, %d a file not committed, "
                "%d a whole file\n",
                tally_.lived, tally_.killed, tally_.absent, tally_.not_committed, tally_.whole);
    RecordProperty("kills", std::to_string(tally_.killed));
}

} // namespace
} // namespace jekttest
