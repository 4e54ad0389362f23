/*
 * Runs the jekt program as a child process and collects its exit code and output, and prepares the
 * files and cards the tests work on. An ordinary run is split into a start, which forks with
 * output going to temporary files, and a finish, which waits and reads them back; this lets
 * several children run at once. The terminal variant reads from a pseudo-terminal instead. The
 * fixtures build on each other: a temporary directory, then a card image made in it by jekt
 * itself. The direct helpers bypass the program and call the card library, for states the command
 * line does not produce.
 */
#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <csignal>
#include <sys/resource.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "jekt.h"
#include "programs.hpp"

namespace fs = std::filesystem;

namespace jekttest {

namespace {

std::string slurp(FILE *file) {
    std::string text;
    // The child wrote through a descriptor that shares this file's position, which therefore
    // stands at the end of the output.
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    return text;
}

[[noreturn]] void exec_jekt(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    std::string program = JEKT_CLI_PATH;
    argv.push_back(program.data());
    // execv takes pointers to mutable characters, so the arguments are copied. `copy` and
    // `program` must stay alive until the call, since argv only points into them.
    std::vector<std::string> copy = args;
    for (std::string &arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Runs in the forked child and does not return: a failed chdir or exec ends it with code 127. A
// `file_limit` of 0 means no limit.
[[noreturn]] void exec_child(const std::vector<std::string> &args, const fs::path &cwd, int out, int err,
                             uint64_t file_limit = 0) {
    if (file_limit) {
        // Writes past the limit fail with EFBIG, as on a full disk they fail with ENOSPC.
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit and the ignored signal both survive exec. Without ignoring SIGXFSZ, the first
        // write past the limit would kill jekt before it could report the error.
        struct rlimit limit {
            rlim_t(file_limit), rlim_t(file_limit)
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // A command that reads its input sees end of file at once instead of waiting on the tester's
    // terminal.
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
        ::_exit(127);
    exec_jekt(args);
}

// Gives -1 when the fork failed or the child was killed by a signal, so neither can be mistaken
// for an exit code.
int wait_exit_code(pid_t pid) {
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

} // namespace

Started start_jekt(const std::vector<std::string> &args, const fs::path &cwd, uint64_t file_limit) {
    Started s{-1, std::tmpfile(), std::tmpfile()};
    // Empties the stdio buffers before the fork, so the child does not inherit pending output of
    // the test program.
    std::fflush(nullptr);
    s.pid = ::fork();
    if (s.pid == 0)
        exec_child(args, cwd, fileno(s.out), fileno(s.err), file_limit);
    return s;
}

// Waits first, so that the output is complete when it is read. It closes both files, so call it
// once for each start.
RunResult finish_jekt(const Started &s) {
    RunResult result;
    result.exit_code = wait_exit_code(s.pid);
    result.out = slurp(s.out);
    result.err = slurp(s.err);
    std::fclose(s.out);
    std::fclose(s.err);
    return result;
}

RunResult run_jekt(const std::vector<std::string> &args, const fs::path &cwd) {
    return finish_jekt(start_jekt(args, cwd));
}

RunResult run_jekt_with_file_limit(const std::vector<std::string> &args, uint64_t file_limit) {
    return finish_jekt(start_jekt(args, {}, file_limit));
}

std::vector<RunResult> run_jekt_together(const std::vector<std::vector<std::string>> &commands) {
    // Every command is started before the first is waited for, so they overlap. Output goes to
    // files, so no child can stall on a full pipe meanwhile. Results keep the order of `commands`.
    std::vector<Started> started;
    for (const auto &args : commands)
        started.push_back(start_jekt(args, {}));
    std::vector<RunResult> results;
    for (const Started &s : started)
        results.push_back(finish_jekt(s));
    return results;
}

RunResult run_jekt_on_terminal(const std::vector<std::string> &args) {
    RunResult result;
    int master = -1;
    std::fflush(nullptr);
    // The child gets the new terminal as stdin, stdout and stderr, so everything it prints ends up
    // in `out` and `err` stays empty.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0)
        exec_jekt(args);
    if (pid < 0)
        return result;
    // The output is drained before waiting; a child that filled the terminal's buffer would
    // otherwise block and not exit.
    char buffer[4096];
    ssize_t n;
    // Reading ends with EIO once the child has closed the terminal.
    while ((n = ::read(master, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.out.append(buffer, size_t(n));
    ::close(master);
    result.exit_code = wait_exit_code(pid);
    return result;
}

std::vector<unsigned char> pattern_bytes(size_t size, uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform,
    // and a shorter size gives a prefix of a longer one.
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

void write_bytes(const fs::path &path, const std::vector<unsigned char> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(file.good()) << path;
}

void make_sparse_file(const fs::path &path, uint64_t size) {
    // Truncating first drops old content; the resize then extends the file with a hole that reads
    // as zeros.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, size);
}

std::vector<unsigned char> read_bytes(const fs::path &path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Hashes only the data extents, so the cost follows what was written and not the size of the
// image. A file that cannot be opened gives the starting value.
uint64_t data_digest(const fs::path &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const unsigned char *p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    std::vector<unsigned char> buffer(1 << 20);
    for (off_t data = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_DATA); data >= 0; data = ::lseek(fd, data, SEEK_DATA)) {
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // The offset of each extent is hashed too, so the same bytes at another place give another
        // digest.
        mix(reinterpret_cast<const unsigned char *>(&data), sizeof data);
        for (off_t at = data; at < hole;) {
            ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<off_t>(hole - at, off_t(buffer.size()))), at);
            if (n <= 0)
                break;
            mix(buffer.data(), size_t(n));
            at += n;
        }
        data = hole;
    }
    if (fd >= 0)
        ::close(fd);
    return hash;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final newline adds no empty line: "a\nb\n" gives two entries. Empty text gives none, so
    // check before taking the first.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

void TempDirTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "jekt-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // mkdtemp has replaced the X characters in place by now. After a failure `dir_` stays empty,
    // and TearDown then removes nothing.
    dir_ = pattern;
}

void TempDirTest::TearDown() {
    std::error_code ignored;
    if (!dir_.empty())
        fs::remove_all(dir_, ignored);
}

std::vector<std::string> TempDirTest::entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool fat_tools_available(std::string &missing) {
    for (const char *tool : {"mkfs.fat", "mmd"})
        if (!jektcli::find_program(tool)) {
            missing = tool;
            return false;
        }
    return true;
}

void CardTest::SetUp() {
    TempDirTest::SetUp();
    std::string missing;
    // Skipping in SetUp also keeps the test body from running, so a host without the FAT tools
    // reports skips and not failures.
    if (!fat_tools_available(missing))
        GTEST_SKIP() << missing << " is not installed; jekt mkcard cannot make a card";
    RunResult made = run_jekt({"mkcard", card(), "--size", "1G"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
}

void CardTest::put(const std::string &card_path, const std::vector<unsigned char> &bytes) {
    fs::path source = path("put-source.bin");
    write_bytes(source, bytes);
    RunResult result = run_jekt({"put", card(), source.string(), card_path});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Removed so that entries() shows only the card and what the test itself made.
    fs::remove(source);
}

namespace {

// One library session on an image for the direct helpers.
struct DirectCard {
    stDEV_DESC dev{};
    // Starts the library before opening the device, and the destructor undoes both in reverse. It
    // uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    explicit DirectCard(const std::string &image) {
        CL_Marl_Start();
        EXPECT_EQ(CL_Marl_Device_Open(image.c_str(), image.c_str(), 0, &dev), 0);
    }
    ~DirectCard() {
        CL_Marl_Device_Close(&dev);
        CL_Marl_Stop();
    }
};

} // namespace

void write_unclosed(const std::string &image, const std::string &card_path, const std::vector<unsigned char> &bytes) {
    // Its destructor closes the device and stops the library when the function ends, while the
    // file itself is still open.
    DirectCard card(image);
    int fd = CL_Marl_File_Open(&card.dev, card_path.c_str(), "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << card_path;
    ASSERT_EQ(CL_Marl_File_Write(&card.dev, bytes.data(), int(bytes.size()), fd), int(bytes.size()));
    // Not closed on purpose: the dashcam lost power here.
}

// Creates `count` closed files of one byte in a single session, which spares a process for each.
// File i is named with the prefix and four digits and holds i modulo 256.
void write_many(const std::string &image, const std::string &folder, const std::string &prefix, int count) {
    DirectCard card(image);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "/%s/%s%04d.mp4", folder.c_str(), prefix.c_str(), i);
        int fd = CL_Marl_File_Open(&card.dev, name, "w", 0, 0, 0);
        ASSERT_NE(fd, -1) << name;
        unsigned char byte = static_cast<unsigned char>(i);
        ASSERT_EQ(CL_Marl_File_Write(&card.dev, &byte, 1, fd), 1);
        ASSERT_EQ(CL_Marl_File_Close(&card.dev, fd), 0);
    }
}

} // namespace jekttest
