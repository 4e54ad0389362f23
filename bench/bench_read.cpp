// Reading a 256 MiB recording through CL_Marl_File_Read in 1 MiB buffers,
// against pread of the same bytes straight from the image. Both are
// measured warm (after one untimed pass), best of five rounds.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_common.hpp"

namespace jektbench {
namespace {

constexpr const char *kImage = "bench-read.img";
constexpr const char *kFile = "/DRIVING/20240101_120000_R1.mp4";
constexpr uint64_t kFileBytes = 256 * kMiB;
constexpr uint64_t kCluster = 128 * 1024;
constexpr size_t kBuffer = 1 << 20;
constexpr char kTag[8] = {'J', 'K', 'T', 'B', 'E', 'N', 'C', 'H'};

// Each cluster of the file starts with the tag and its index in the file,
// so that its place in the image can be found without the library.
bool write_tagged_file(jektcli::Card &card) {
    int fd = CL_Marl_File_Open(card.dev(), kFile, "w", 0, 0, 0);
    if (fd == -1 || fd == 0)
        return false;
    std::vector<unsigned char> buffer(kBuffer);
    bool ok = true;
    for (uint64_t done = 0; ok && done < kFileBytes; done += kBuffer) {
        fill_pattern(buffer, done);
        for (uint64_t at = 0; at < kBuffer; at += kCluster) {
            uint64_t index = (done + at) / kCluster;
            std::memcpy(&buffer[at], kTag, 8);
            std::memcpy(&buffer[at + 8], &index, 8);
        }
        ok = CL_Marl_File_Write(card.dev(), buffer.data(), int(kBuffer), fd) == int(kBuffer);
    }
    return CL_Marl_File_Close(card.dev(), fd) == 0 && ok;
}

// Made under another name first so that a failed run leaves no image that
// later runs would take for complete.
void make_image() {
    std::printf("making %s (2 GiB card with one 256 MiB file)\n", kImage);
    std::string part = std::string(kImage) + ".part";
    make_card_image(part, 2048);
    {
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        if (!write_tagged_file(card))
            throw std::runtime_error("cannot write the 256 MiB file");
    }
    if (::rename(part.c_str(), kImage) != 0)
        throw std::runtime_error("cannot rename the image");
}

struct Extent {
    off_t offset;
    uint64_t bytes;
};

// Byte offset of cluster 2 in the image: the volume's layout follows from
// its size alone.
off_t data_start(jektcli::Card &card) {
    uint32_t first = 0;
    std::memcpy(&first, &card.dev()->slots[1][8], sizeof(first));
    uint64_t t = card.dev()->total_sectors;
    uint64_t f = (t + 32480) / 32770;
    return off_t((first + 32 + f) * 512);
}

// Where the file's clusters lie in the image, merged into runs.
std::vector<Extent> locate_clusters(int fd, off_t data, off_t image_bytes) {
    std::vector<off_t> where(kFileBytes / kCluster, -1);
    for (off_t at = data; at + off_t(kCluster) <= image_bytes; at += off_t(kCluster)) {
        unsigned char head[16];
        if (::pread(fd, head, sizeof(head), at) != ssize_t(sizeof(head)) || std::memcmp(head, kTag, 8) != 0)
            continue;
        uint64_t index = 0;
        std::memcpy(&index, head + 8, 8);
        if (index < where.size())
            where[index] = at;
    }
    std::vector<Extent> extents;
    for (off_t offset : where) {
        if (offset < 0)
            throw std::runtime_error("a cluster of the file was not found in the image");
        if (!extents.empty() && extents.back().offset + off_t(extents.back().bytes) == offset)
            extents.back().bytes += kCluster;
        else
            extents.push_back({offset, kCluster});
    }
    return extents;
}

uint64_t checksum(const unsigned char *data, size_t n, uint64_t sum) {
    for (size_t i = 0; i < n; i += 4096)
        sum = sum * 31 + data[i];
    return sum;
}

double read_through_library(jektcli::Card &card, std::vector<unsigned char> &buffer, uint64_t &sum) {
    Stopwatch watch;
    jektcli::CardFile file(card, kFile, "r");
    uint64_t done = 0;
    sum = 0;
    while (done < kFileBytes) {
        int n = CL_Marl_File_Read(card.dev(), buffer.data(), int(kBuffer), file.fd());
        if (n <= 0)
            throw std::runtime_error("CL_Marl_File_Read failed");
        sum = checksum(buffer.data(), size_t(n), sum);
        done += uint64_t(n);
    }
    file.close();
    return watch.seconds();
}

// `piece` is the most one pread asks for: the buffer size for the
// comparison, one cluster to show what per-cluster transfers cost.
double read_with_pread(int fd, const std::vector<Extent> &extents, std::vector<unsigned char> &buffer, uint64_t &sum,
                       size_t piece = kBuffer) {
    Stopwatch watch;
    sum = 0;
    for (const Extent &extent : extents)
        for (uint64_t done = 0; done < extent.bytes;) {
            size_t want = size_t(std::min<uint64_t>(piece, extent.bytes - done));
            ssize_t n = ::pread(fd, buffer.data(), want, extent.offset + off_t(done));
            if (n <= 0)
                throw std::runtime_error("pread failed");
            sum = checksum(buffer.data(), size_t(n), sum);
            done += uint64_t(n);
        }
    return watch.seconds();
}

int run() {
    warn_if_instrumented();
    if (::access(kImage, F_OK) != 0)
        make_image();
    int fd = ::open(kImage, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        throw std::runtime_error("cannot open the image");
    jektcli::Library library;
    jektcli::Card card(kImage);
    std::vector<Extent> extents = locate_clusters(fd, data_start(card), st.st_size);
    std::vector<unsigned char> buffer(kBuffer);
    uint64_t lib_sum = 0, raw_sum = 0;
    read_through_library(card, buffer, lib_sum); // warm the page cache
    read_with_pread(fd, extents, buffer, raw_sum);
    double lib = 1e9, raw = 1e9, per_cluster = 1e9;
    uint64_t cluster_sum = 0;
    for (int round = 0; round < 5; ++round) {
        lib = std::min(lib, read_through_library(card, buffer, lib_sum));
        raw = std::min(raw, read_with_pread(fd, extents, buffer, raw_sum));
        per_cluster = std::min(per_cluster, read_with_pread(fd, extents, buffer, cluster_sum, kCluster));
    }
    ::close(fd);
    if (lib_sum != raw_sum)
        throw std::runtime_error("the library read other bytes than pread");
    double ratio = raw / lib;
    char figures[240];
    std::snprintf(figures, sizeof(figures),
                  "256 MiB in %zu extent(s): CL_Marl_File_Read %.0f MiB/s, pread %.0f MiB/s "
                  "(pread of 128 KiB pieces: %.0f MiB/s)",
                  extents.size(), 256 / lib, 256 / raw, 256 / per_cluster);
    char result[40];
    std::snprintf(result, sizeof(result), "ratio %.3f", ratio);
    report("read", figures, result, ">= 0.95", ratio >= 0.95);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_read", jektbench::run);
}
