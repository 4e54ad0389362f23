// CL_Marl_Device_Open plus listing every file of a card whose four folders
// hold 5000 files each. The card is made once and kept in the build
// directory: creating 20000 files takes a while.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_common.hpp"
#include "listing.hpp"

namespace jektbench {
namespace {

constexpr const char *kImage = "bench-list-20000.img";
constexpr int kFilesPerFolder = 5000;
const char *const kFolders[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};

// PHOTO gets 2% of the card; at 36 GiB that holds 5000 one-cluster files
// above its 10 MiB reserve, so no file is reclaimed while filling.
void make_image() {
    std::printf("making %s (36 GiB sparse card, 4 x %d files; once)\n", kImage, kFilesPerFolder);
    std::string part = std::string(kImage) + ".part";
    make_card_image(part, 36 * 1024);
    {
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        for (const char *folder : kFolders)
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char name[64];
                std::snprintf(name, sizeof(name), "/%s/20240101_%06d_1.mp4", folder, i);
                if (!write_card_file(card, name, 1000, 1000, uint64_t(i)))
                    throw std::runtime_error(std::string("cannot write ") + name);
            }
    }
    if (::rename(part.c_str(), kImage) != 0)
        throw std::runtime_error("cannot rename the image");
}

// One timed open and listing; returns the seconds and counts the files.
double open_and_list(uint64_t &files) {
    stDEV_DESC dev{};
    std::vector<uint8_t> page(4 + jektcli::kFileListPage * sizeof(stFILE_INFO));
    files = 0;
    Stopwatch watch;
    if (CL_Marl_Device_Open(kImage, kImage, 0, &dev) != 0)
        throw std::runtime_error("CL_Marl_Device_Open failed");
    for (const char *folder : kFolders) {
        uint32_t start = 1;
        int n;
        do {
            std::memcpy(page.data(), &jektcli::kFileListPage, 4);
            n = CL_Marl_Get_FileList(&dev, folder, &start, page.data(), 0);
            files += uint64_t(std::max(n, 0));
        } while (n > 0);
    }
    double seconds = watch.seconds();
    CL_Marl_Device_Close(&dev);
    return seconds;
}

int run() {
    warn_if_instrumented();
    if (::access(kImage, F_OK) != 0)
        make_image();
    jektcli::Library library;
    std::vector<double> times;
    uint64_t files = 0;
    for (int round = 0; round < 7; ++round) {
        times.push_back(open_and_list(files));
        if (files != uint64_t(kFilesPerFolder) * 4)
            throw std::runtime_error("listed " + std::to_string(files) + " files, not 20000 (remove " + kImage +
                                     " to make it again)");
    }
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    char figures[160];
    std::snprintf(figures, sizeof(figures), "%llu files in 4 folders: best %.3f s, median %.3f s, worst %.3f s",
                  static_cast<unsigned long long>(files), times.front(), median, times.back());
    char result[40];
    std::snprintf(result, sizeof(result), "median %.3f s", median);
    report("open+list", figures, result, "< 0.2 s", median < 0.2);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_list", jektbench::run);
}
