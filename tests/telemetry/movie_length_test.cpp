// A recording's length from the 'mvhd' box of its index, in both of the
// box's versions, and refused where the box is damaged.
#include "mp4_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void Put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k)
        out.push_back(uint8_t(value >> (8 * k)));
}

// A 'moov' payload of a 'trak' placeholder and an 'mvhd' box; `cut` bytes
// taken off the end of the mvhd (its size says so too).
std::vector<uint8_t> Moov(int version, uint32_t timescale, uint64_t duration, size_t cut = 0) {
    std::vector<uint8_t> mvhd;
    Put(mvhd, uint64_t(version) << 24, 4);
    const int wide = version == 1 ? 8 : 4;
    Put(mvhd, 0, wide); // created
    Put(mvhd, 0, wide); // modified
    Put(mvhd, timescale, 4);
    Put(mvhd, duration, wide);
    mvhd.resize(mvhd.size() + 80); // rate, volume, matrix, next track
    if (cut)
        mvhd.resize(8 + 3 * size_t(wide) - cut); // version and flags, three times, the time scale
    std::vector<uint8_t> moov;
    Put(moov, 8, 4);
    moov.insert(moov.end(), {'f', 'r', 'e', 'e'});
    Put(moov, 8 + mvhd.size(), 4);
    moov.insert(moov.end(), {'m', 'v', 'h', 'd'});
    moov.insert(moov.end(), mvhd.begin(), mvhd.end());
    return moov;
}

TEST(MovieDuration, FromTheMovieHeader) {
    struct Case {
        const char *what;
        std::vector<uint8_t> moov;
        int result;
        int64_t ms;
    } cases[] = {
        {"version 0, 1/1000 s", Moov(0, 1000, 60033), 0, 60033},
        {"version 0, 90 kHz", Moov(0, 90000, 90000 * 4 + 45000), 0, 4500},
        {"version 1", Moov(1, 600, uint64_t(600) * 3600 * 30), 0, int64_t(3600) * 30 * 1000},
        {"time scale 0", Moov(0, 0, 60000), dashview::kBoxBadSize, -1},
        {"cut inside the duration", Moov(0, 1000, 60000, 2), dashview::kBoxBadSize, -1},
        {"version 1 cut inside the duration", Moov(1, 1000, 60000, 4), dashview::kBoxBadSize, -1},
        {"a duration no milliseconds hold", Moov(1, 1, UINT64_MAX), dashview::kBoxBadSize, -1},
        {"no movie header", std::vector<uint8_t>{0, 0, 0, 8, 'f', 'r', 'e', 'e'}, dashview::kBoxBadSize, -1},
    };
    for (const Case &c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(dashview::FindMovieDurationMs(c.moov.data(), c.moov.size(), ms), c.result) << c.what;
        EXPECT_EQ(ms, c.ms) << c.what;
    }
}

} // namespace
