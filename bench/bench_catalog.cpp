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
#include "cut_slots.h"
#include "file_catalog.h"

namespace jektbench {
namespace {

constexpr const char *kImage = "bench-catalog-20000.img";
constexpr int kFilesPerFolder = 5000;
const char *const kFolders[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};

// The dashcam's 25-character name of channel `channel` at minute `moment`.
std::string recording_name(const char *folder, int moment, int channel) {
    // Minutes carry over into hours and days: moment 1666 is 27 h 46 min after the start, so
    // channel 2 in EVENT becomes /EVENT/20241213_114600_NF_C2.mp4.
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
    // The card is built under a temporary name and renamed last, because run() takes an existing
    // kImage as complete. An interrupted build leaves only the .part file, which make_card_image
    // unlinks next time.
    std::string part = std::string(kImage) + ".part";
    make_card_image(part, 36 * 1024);
    {
        // The block destroys the card, then the library, before the rename.
        jektcli::Library library;
        jektcli::Card card(part, jektcli::Card::Use::write);
        // Three consecutive i share a minute: i = 0, 1, 2 give moment 0 with channels 1, 2, 3. The
        // last, i = 4999, gives moment 1666 with channel 2, so that moment has two channels.
        for (const char *folder : kFolders)
            for (int i = 0; i < kFilesPerFolder; ++i)
                if (!write_card_file(card, recording_name(folder, i / 3, i % 3 + 1), 1000, 1000, uint64_t(i)))
                    throw std::runtime_error("cannot write " + recording_name(folder, i / 3, i % 3 + 1));
    }
    if (::rename(part.c_str(), kImage) != 0)
        throw std::runtime_error("cannot rename the image");
}

// What the window does under the same notice: the channel files the card
// lists as never closed are checked for a missing index (`every`: all files,
// as a folder's are).
double cut_check_once(dashview::CFileCatalog &catalog, bool every, size_t &cut) {
    Stopwatch watch;
    // With `every` set, the || stops before MayBeCut is called.
    auto listed = [&](const std::string &path) { return every || catalog.MayBeCut(path); };
    cut = dashview::FindCutFiles(*catalog.Source(), catalog.Entries(), listed).size();
    const double seconds = watch.seconds();
    return seconds;
}

// The returned time covers BuildCatalog alone; the cut checks time themselves on the finished
// catalog. Both write to the same `cut`, so the caller gets the count of the second check, over
// every file.
double build_once(size_t &slot_count, size_t &files, double (&cut_seconds)[2], size_t &cut) {
    dashview::DriveEntry entry;
    entry.devicePath = kImage;
    entry.rootPath = kImage;
    entry.displayName = std::string(kImage) + "/Brix";
    entry.kind = dashview::kDriveCard;
    dashview::CFileCatalog catalog;
    Stopwatch watch;
    catalog.BuildCatalog(entry, 1);
    double seconds = watch.seconds();
    slot_count = catalog.Entries().size();
    files = catalog.Paths().size();
    cut_seconds[0] = cut_check_once(catalog, false, cut);
    cut_seconds[1] = cut_check_once(catalog, true, cut);
    return seconds;
}

int run() {
    warn_if_instrumented();
    if (::access(kImage, F_OK) != 0)
        make_image();
    // Created after make_image(), whose own Library is gone by then, and kept for all rounds.
    jektcli::Library library;
    std::vector<double> times, cut_times, every_times;
    size_t slot_count = 0, files = 0, cut = 0;
    // An odd number of rounds gives a true middle: after sorting, times[3] has three values on
    // either side.
    for (int round = 0; round < 7; ++round) {
        double cut_seconds[2] = {};
        times.push_back(build_once(slot_count, files, cut_seconds, cut));
        cut_times.push_back(cut_seconds[0]);
        every_times.push_back(cut_seconds[1]);
    }
    // A kept image with another number of files stops here instead of giving figures for a
    // different load.
    if (files != size_t(kFilesPerFolder) * 4)
        throw std::runtime_error("catalogued " + std::to_string(files) + " files, not 20000 (remove " + kImage +
                                 " to make it again)");
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    char figures[160];
    std::snprintf(figures, sizeof(figures), "%zu recordings in %zu time slots: best %.3f s, median %.3f s", files,
                  slot_count, times.front(), median);
    char result[40];
    std::snprintf(result, sizeof(result), "median %.3f s", median);
    // A missed goal is only printed; run() still returns 0.
    report("catalogue", figures, result, "< 0.3 s", median < 0.3);
    // Each series is sorted on its own, so the two medians may come from different rounds.
    std::sort(cut_times.begin(), cut_times.end());
    std::sort(every_times.begin(), every_times.end());
    std::printf("  cut check: files listed as never closed %.3f s, every file %.3f s (medians; %zu cut)\n",
                cut_times[cut_times.size() / 2], every_times[every_times.size() / 2], cut);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_catalog", jektbench::run);
}
