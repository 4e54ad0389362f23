// Running the jekt tool and preparing cards for its tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jekttest {

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the built tool with `args` in `cwd` (the current directory when empty).
RunResult run_jekt(const std::vector<std::string> &args, const std::filesystem::path &cwd = {});

// Runs the tool unable to write a file beyond `file_limit` bytes: a stand-in
// for a full disk under an image.
RunResult run_jekt_with_file_limit(const std::vector<std::string> &args, uint64_t file_limit);

// A tool run going on beside the test; finish_jekt waits for it.
struct Started {
    pid_t pid;
    FILE *out;
    FILE *err;
};
Started start_jekt(const std::vector<std::string> &args, const std::filesystem::path &cwd = {},
                   uint64_t file_limit = 0);
RunResult finish_jekt(const Started &started);

// Starts every command at once and waits for all of them.
std::vector<RunResult> run_jekt_together(const std::vector<std::vector<std::string>> &commands);

// Runs the tool with a terminal as its stdin, stdout and stderr; `out`
// holds everything written to the terminal.
RunResult run_jekt_on_terminal(const std::vector<std::string> &args);

std::vector<unsigned char> pattern_bytes(size_t size, uint32_t seed);
void write_bytes(const std::filesystem::path &path, const std::vector<unsigned char> &bytes);
void make_sparse_file(const std::filesystem::path &path, uint64_t size);
std::vector<unsigned char> read_bytes(const std::filesystem::path &path);
// A digest of a sparse file's data extents and where they lie: cheap on a
// 1 GiB card image.
uint64_t data_digest(const std::filesystem::path &path);
std::vector<std::string> lines_of(const std::string &text);

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path path(const std::string &name) const { return dir_ / name; }
    std::filesystem::path dir() const { return dir_; }
    // Names in the directory, for checking that nothing was left behind.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path dir_;
};

// True when the FAT tools mkcard needs are installed; else says why.
bool fat_tools_available(std::string &missing);

// A 1 GiB card image made by `jekt mkcard`: large enough that every folder
// has room above the free space the library keeps in reserve, so puts do
// not reclaim unless a test means them to. Sparse, so fast to make.
class CardTest : public TempDirTest {
protected:
    void SetUp() override;
    std::string card() const { return path("card.img").string(); }
    // Puts `bytes` as /folder/name through the tool; fails the test otherwise.
    void put(const std::string &card_path, const std::vector<unsigned char> &bytes);
};

// Direct library access, for states the tool cannot or must not make.
// Leaves /folder/name written with `bytes` but never closed.
void write_unclosed(const std::string &image, const std::string &card_path, const std::vector<unsigned char> &bytes);
// Creates and closes `count` small files named prefix + index.
void write_many(const std::string &image, const std::string &folder, const std::string &prefix, int count);

} // namespace jekttest
