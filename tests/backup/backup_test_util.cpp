/*
 * Gives tests a private folder, repeatable bytes and a way to run a program on the results. A
 * Folder owns its directory from construction to destruction, and the file helpers take full paths
 * and work in binary. Sha256sumCheck builds on RunIn, which starts a child inside the folder and
 * collects its output through a pipe.
 */
#include "backup_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace backuptest {

Folder::Folder() {
    std::string pattern = (fs::temp_directory_path() / "backup-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name only afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Folder::~Folder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::vector<std::string> Folder::NamesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so tests can compare lists only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> Pattern(size_t size, uint32_t seed) {
    std::vector<unsigned char> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Seed 0 starts x at 1; the first step gives 1015568748, whose top byte is 0x3C.
        bytes[i] = static_cast<unsigned char>((x >> 24) ^ i);
    }
    return bytes;
}

std::vector<unsigned char> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

RunResult RunIn(const std::string &folder, const std::vector<std::string> &argv) {
    RunResult result;
    int out[2];
    if (::pipe(out) != 0)
        return result;
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    // execvp finds the end of the arguments by this null.
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    // Output is drained before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Sha256sumCheck(const std::string &folder, const std::string &file) {
    RunResult r = RunIn(folder, {"sha256sum", "-c", "--", file});
    // The added text makes an exact comparison fail on any non-zero exit.
    if (r.exitCode != 0)
        r.out += "[sha256sum exit " + std::to_string(r.exitCode) + "]";
    return r.out;
}

} // namespace backuptest
