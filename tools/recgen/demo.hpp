// The demo set: consecutive moments of one to three channels in DRIVING,
// EVENT and PARKED, as files under OUTDIR/recordings and on OUTDIR/card.img.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "encoders.hpp"
#include "names.hpp"

namespace recgen {

struct DemoOptions {
    std::string out_dir;
    std::string jekt_tool; // path of the `jekt` executable
    bool large = false;
};

struct DemoMoment {
    Folder folder;
    std::time_t start;
    double drive_time;
    std::vector<int> channels;
    VideoCodec codec = VideoCodec::H264;
};

// The moments of the demo; `seconds` is the length of every file.
std::vector<DemoMoment> demo_moments(int seconds);

// The recording that the power cut interrupts, on the card only.
DemoMoment power_cut_moment(int seconds);

void make_demo(const DemoOptions &options);

} // namespace recgen
