/*
 * Creates formatted card images, fills them with generated bytes through the card library, and
 * prints results. A benchmark first calls make_card_image, then opens the image as a Card and
 * passes it to write_card_file for each file. Failures while making an image are thrown, and
 * bench_main turns them into an exit status, while write_card_file returns false and leaves the
 * reaction to its caller.
 */
#include "bench_common.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "format_card.hpp"

namespace jektbench {

void make_card_image(const std::string &path, uint64_t mib) {
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(mib * kMiB)) != 0)
        throw std::runtime_error("cannot create " + path);
    ::close(fd);
    jektcli::Library library;
    jektcli::format_card(path, 1);
}

void fill_pattern(std::vector<unsigned char> &buffer, uint64_t seed) {
    // Seed 0 starts at x = 1; from x = 0 the shifts and xors below would yield zeros forever.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&buffer[i], &x, 8);
    }
}

bool write_card_file(jektcli::Card &card, const std::string &card_path, uint64_t bytes, size_t chunk, uint64_t seed) {
    std::vector<unsigned char> buffer(chunk);
    fill_pattern(buffer, seed);
    int fd = CL_Marl_File_Open(card.dev(), card_path.c_str(), "w", 0, 0, 0);
    if (fd == -1 || fd == 0)
        return false;
    bool ok = true;
    for (uint64_t done = 0; ok && done < bytes; done += chunk) {
        // The last write is shortened to what remains: 2500 bytes in chunks of 1000 go out as
        // 1000, 1000 and 500.
        int n = int(std::min<uint64_t>(chunk, bytes - done));
        ok = CL_Marl_File_Write(card.dev(), buffer.data(), n, fd) == n;
    }
    // Close comes first in the && so that the file is closed even after a failed write.
    return CL_Marl_File_Close(card.dev(), fd) == 0 && ok;
}

void report(const std::string &name, const std::string &figures, const std::string &result, const std::string &goal,
            bool met) {
    std::printf("  %s\n%s: %s (goal %s) %s\n", figures.c_str(), name.c_str(), result.c_str(), goal.c_str(),
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

void warn_if_instrumented() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    std::printf("note: built with sanitizers; figures are not meaningful (see bench/README.md)\n");
#endif
}

int bench_main(const char *program, int (*run)()) {
    try {
        return run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
}

} // namespace jektbench
