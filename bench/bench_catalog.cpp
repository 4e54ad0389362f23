// Building the recordings catalogue of a card whose four folders hold 5000
// recordings each (three channels per moment). The card is made once and
// kept in the build directory.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_common.hpp"
#include "file_catalog.h"

namespace jektbench {
namespace {

constexpr const char* kImage = "bench-catalog-20000.img";
constexpr int kFilesPerFolder = 5000;
const char* const kFolders[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};

// The dashcam's 25-character name of channel `channel` at minute `moment`.
std::string recording_name(const char* folder, int moment, int channel) {
    std::time_t t = 1733990400 + std::time_t(moment) * 60; // 2024-12-12 08:00 UTC
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32], name[80];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm);
    std::snprintf(name, sizeof(name), "/%s/%s_NF_C%d.mp4", folder, stamp, channel);
    return name;
}

void make_image() {
    std::printf("making %s (36 GiB sparse card, 4 x %d recordings; once)\n", kImage, kFilesPerFolder);
    std::string part = std::string(kImage) + ".part";
    make_card_image(part, 36 * 1024);
    {
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        for (const char* folder : kFolders)
            for (int i = 0; i < kFilesPerFolder; ++i)
                if (!write_card_file(card, recording_name(folder, i / 3, i % 3 + 1), 1000, 1000, uint64_t(i)))
                    throw std::runtime_error("cannot write " + recording_name(folder, i / 3, i % 3 + 1));
    }
    if (::rename(part.c_str(), kImage) != 0)
        throw std::runtime_error("cannot rename the image");
}

double build_once(size_t& slots, size_t& files) {
    dashview::DriveEntry entry;
    entry.devicePath = kImage;
    entry.rootPath = kImage;
    entry.displayName = std::string(kImage) + "/Brix";
    entry.kind = dashview::kDriveCard;
    dashview::CFileCatalog catalog;
    Stopwatch watch;
    catalog.BuildCatalog(entry, 1);
    double seconds = watch.seconds();
    slots = catalog.Entries().size();
    files = catalog.Paths().size();
    return seconds;
}

int run() {
    warn_if_instrumented();
    if (::access(kImage, F_OK) != 0)
        make_image();
    jektcli::Library library;
    std::vector<double> times;
    size_t slots = 0, files = 0;
    for (int round = 0; round < 7; ++round)
        times.push_back(build_once(slots, files));
    if (files != size_t(kFilesPerFolder) * 4)
        throw std::runtime_error("catalogued " + std::to_string(files) + " files, not 20000 (remove " + kImage +
                                 " to make it again)");
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    char figures[160];
    std::snprintf(figures, sizeof(figures), "%zu recordings in %zu time slots: best %.3f s, median %.3f s", files,
                  slots, times.front(), median);
    char result[40];
    std::snprintf(result, sizeof(result), "median %.3f s", median);
    report("catalogue", figures, result, "< 0.3 s", median < 0.3);
    return 0;
}

} // namespace
} // namespace jektbench

int main() { return jektbench::bench_main("bench_catalog", jektbench::run); }
