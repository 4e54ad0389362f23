// The command line of dashview-export, read into what to do.
#pragma once

#include "mosaic_layout.h"
#include "speed_bands.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace export_tool {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ExportOptions {
    bool help = false;
    std::string verify; // --verify DIR: only that
    std::string source, name, out;
    int64_t fromMs = -1, toMs = -1;
    bool original = false, report = false, mosaic = false;
    dashview::evidence::MosaicLayout layout = dashview::evidence::MosaicLayout::Grid;
    dashview::SpeedUnit units = dashview::SpeedUnit::Kmh;
};

extern const char *const kUsage;

// Throws UsageError, in words, for a command line that says no one thing.
ExportOptions ParseOptions(const std::vector<std::string> &args);

} // namespace export_tool
