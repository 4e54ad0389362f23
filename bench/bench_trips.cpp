// Grouping 20,000 recordings into trips, beside the grouping of their
// 60,000 channel files into recordings that every listing already does.
// Drives of 1 to 40 one-minute recordings with gaps between them, an event
// recording in every twentieth minute (inside the drive or in a driving
// recording's place), a parked stretch after each drive, half the lengths
// known.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "group_file.h"
#include "trip_grouping.h"

namespace jektbench {
namespace {

constexpr int kRecordings = 20000;

// keys[i] and lengths[i] belong to the same recording; add() in make_recordings() appends to both.
struct Made {
    std::vector<std::string> keys;
    std::vector<int64_t> lengths;
};

std::string key_at(std::time_t t, const char *kind) {
    // UTC, so the keys do not depend on the machine's time zone: 1715934600 with "NF" gives
    // 20240517_083000_NF.
    std::tm tm{};
    gmtime_r(&t, &tm);
    char key[32];
    std::strftime(key, sizeof key, "%Y%m%d_%H%M%S", &tm);
    return std::string(key) + "_" + kind;
}

Made make_recordings() {
    // A fixed seed with plain remainders gives the same recordings on each run. The order of the
    // draws matters: one more call changes what follows it.
    std::mt19937 random(26);
    Made m;
    std::time_t t = 1715934600; // 2024-05-17 08:30:00
    auto add = [&](std::time_t at, const char *kind, int64_t length) {
        m.keys.push_back(key_at(at, kind));
        m.lengths.push_back(random() % 2 ? length : dashview::kUnknownLength);
    };
    while (int(m.keys.size()) < kRecordings) {
        const int minutes = 1 + int(random() % 40);
        // After the loop t is one minute past the last start, which is that recording's end. The
        // size is tested before a minute that may add two, so the list can end at 20,001.
        for (int k = 0; k < minutes && int(m.keys.size()) < kRecordings; ++k, t += 60) {
            const bool event = random() % 20 == 0;
            if (event && random() % 2)
                add(t, "EV", 60000); // in a driving recording's place
            else
                add(t, "NF", 60000);
            // Runs for both forms of an event minute: whatever starts at 08:30:00 is followed by
            // an EV at 08:30:20.
            if (event)
                add(t + 20, "EV", 20000);
        }
        // A gap of 300 to 7,499 s before the parked minutes; the one after them is 600 to 36,599
        // s.
        t += 300 + random() % 7200;
        for (int k = 0; k < 3 && int(m.keys.size()) < kRecordings; ++k, t += 60)
            add(t, "PK", 60000);
        t += 600 + random() % 36000;
    }
    return m;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The 9 rounds give element 4 of the sorted times.
    return v[v.size() / 2];
}

int run() {
    warn_if_instrumented();
    const Made made = make_recordings();
    std::vector<dashview::TripInput> input;
    std::vector<std::string> files;
    for (size_t i = 0; i < made.keys.size(); ++i) {
        input.push_back({made.keys[i], made.lengths[i]});
        for (int c = 1; c <= 3; ++c)
            files.push_back("/card/Brix/FOLDER/" + made.keys[i] + "_C" + std::to_string(c) + ".mp4");
    }
    // The keys were made in time order; without the shuffle SortPaths would be handed paths that
    // already follow it.
    std::shuffle(files.begin(), files.end(), std::mt19937(1));

    std::vector<double> tripTimes, slotTimes;
    size_t trips = 0, slots = 0;
    for (int round = 0; round < 9; ++round) {
        Stopwatch trip_watch;
        trips = dashview::GroupTrips(input).size();
        tripTimes.push_back(trip_watch.seconds());

        // A fresh shuffled copy for each round, made before the clock starts, so that no round
        // sorts the result of the one before.
        std::vector<std::string> paths = files;
        Stopwatch slot_watch;
        dashview::SortPaths(paths);
        slots = dashview::GroupPaths(paths).size();
        slotTimes.push_back(slot_watch.seconds());
    }
    const double trip = median_of(tripTimes), slot = median_of(slotTimes);
    char figures[200], result[64];
    std::snprintf(figures, sizeof figures,
                  "%zu recordings into %zu trips: median %.4f s (best %.4f s); %zu channel files into %zu "
                  "recordings: median %.4f s; trips / channel grouping %.2f",
                  input.size(), trips, trip, *std::min_element(tripTimes.begin(), tripTimes.end()), files.size(), slots,
                  slot, trip / slot);
    std::snprintf(result, sizeof result, "median %.4f s", trip);
    report("trip grouping", figures, result, "<= 0.05 s", trip <= 0.05);
    return 0;
}

} // namespace
} // namespace jektbench

int main() {
    return jektbench::bench_main("bench_trips", jektbench::run);
}
