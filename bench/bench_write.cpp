// Writing a 1 GiB recording (16 files of 64 MiB, as a dashcam splits a
// drive) in 64 KiB writes into a DRIVING folder that must reclaim older
// recordings to make room, against pwrite of the same amount into plain
// files. Both overwrite blocks the file system already holds; best of three
// rounds each.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "bench_common.hpp"

namespace jektbench {
namespace {

constexpr const char *kImage = "bench-write.img";
constexpr const char *kBaseline = "bench-write-baseline";
constexpr size_t kChunk = 64 * 1024;
constexpr int kSegments = 16;
constexpr uint64_t kSegmentBytes = 64 * kMiB;

int g_deleted = 0;

void count_deleted(int, int, const char *) {
    ++g_deleted;
}

std::string recording_name(int day, int index) {
    char name[64];
    std::snprintf(name, sizeof(name), "/DRIVING/202401%02d_%02d%02d00_1.mp4", day, index / 60, index % 60);
    return name;
}

// DRIVING of a 2 GiB card holds about 924 MiB and keeps 200 MiB free:
// 600 MiB of older recordings leave room for about 124 MiB more.
void prefill(jektcli::Card &card) {
    for (int i = 0; i < 12; ++i)
        if (!write_card_file(card, recording_name(1, i), 50 * kMiB, kChunk, uint64_t(i)))
            throw std::runtime_error("cannot write the older recordings");
}

double write_through_library(jektcli::Card &card, int day) {
    Stopwatch watch;
    for (int i = 0; i < kSegments; ++i)
        if (!write_card_file(card, recording_name(day, i), kSegmentBytes, kChunk, uint64_t(day * 100 + i)))
            throw std::runtime_error("CL_Marl_File_Write failed");
    return watch.seconds();
}

// Overwrites the baseline files in place, as the library mostly
// overwrites reclaimed clusters; an untimed first round lays them down.
double write_with_pwrite(int round) {
    std::vector<unsigned char> buffer(kChunk);
    fill_pattern(buffer, uint64_t(round));
    Stopwatch watch;
    for (int i = 0; i < kSegments; ++i) {
        std::string name = std::string(kBaseline) + "-" + std::to_string(i) + ".bin";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + name);
        for (uint64_t done = 0; done < kSegmentBytes; done += kChunk)
            if (::pwrite(fd, buffer.data(), kChunk, off_t(done)) != ssize_t(kChunk))
                throw std::runtime_error("pwrite failed");
        ::close(fd);
    }
    return watch.seconds();
}

void remove_files() {
    ::unlink(kImage);
    for (int i = 0; i < kSegments; ++i)
        ::unlink((std::string(kBaseline) + "-" + std::to_string(i) + ".bin").c_str());
}

int run() {
    warn_if_instrumented();
    std::printf("making %s (2 GiB card, 600 MiB of older recordings in DRIVING)\n", kImage);
    make_card_image(kImage, 2048);
    double lib = 1e9, raw = 1e9;
    {
        jektcli::Library library;
        CL_Marl_File_Delete_Callback_Register(count_deleted);
        jektcli::Card card(kImage, jektcli::Card::Use::write);
        prefill(card);
        write_with_pwrite(0);
        for (int round = 0; round < 3; ++round) {
            lib = std::min(lib, write_through_library(card, 2 + round));
            raw = std::min(raw, write_with_pwrite(round));
        }
        CL_Marl_File_Delete_Callback_Register(nullptr);
    }
    remove_files();
    if (g_deleted == 0)
        throw std::runtime_error("no recording was reclaimed; the benchmark did not measure reclamation");
    double ratio = raw / lib;
    char figures[200];
    std::snprintf(figures, sizeof(figures),
                  "1 GiB in 64 KiB writes, %d recordings reclaimed: CL_Marl_File_Write %.0f MiB/s, pwrite %.0f MiB/s",
                  g_deleted, 1024 / lib, 1024 / raw);
    char result[40];
    std::snprintf(result, sizeof(result), "ratio %.3f", ratio);
    report("write", figures, result, ">= 0.9", ratio >= 0.9);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    int rc = jektbench::bench_main("bench_write", jektbench::run);
    if (rc != 0)
        jektbench::remove_files();
    return rc;
}
