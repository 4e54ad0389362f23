// Helpers shared by the benchmarks: timing, card images, bulk writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "library.hpp"

namespace jektbench {

inline constexpr uint64_t kMiB = 1024 * 1024;

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_;
};

// A fresh sparse image of `mib` MiB formatted like a dashcam card
// (proportion 1), without the FAT32 file system, which no benchmark reads.
void make_card_image(const std::string &path, uint64_t mib);

// Fills `buffer` with bytes that differ per call, cheaply.
void fill_pattern(std::vector<unsigned char> &buffer, uint64_t seed);

// Creates /folder/name of `bytes` bytes in writes of `chunk` bytes and
// closes it. Returns false when the library refuses any step.
bool write_card_file(jektcli::Card &card, const std::string &card_path, uint64_t bytes, size_t chunk, uint64_t seed);

// "name: ratio 0.97 (goal >= 0.95) ok" and the figures behind it.
void report(const std::string &name, const std::string &figures, const std::string &result, const std::string &goal,
            bool met);

// Warns when a sanitizer build makes the figures meaningless.
void warn_if_instrumented();

// Runs a benchmark; an exception becomes "PROGRAM: message" and exit 1.
int bench_main(const char *program, int (*run)());

} // namespace jektbench
