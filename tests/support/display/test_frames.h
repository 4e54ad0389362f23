// Frames painted by the recordings generator, and a scratch folder, for the
// kit's own tests.
#pragma once

#include <filesystem>
#include <string>

#include "encoders.hpp"
#include "frame_reader.h"
#include "rgb_image.h"

namespace displaytest {

// A YUV420P frame painted like frame `index` of `channel` in a recording.
recgen::FramePtr painted_frame(int width, int height, int channel, int64_t index, AVRational fps);

// What read_frame() should find in that frame.
FrameInfo painted_info(int channel, int64_t index, AVRational fps);

// A folder of this test program's own, removed at exit.
std::filesystem::path scratch_dir();

// Saves `img` for a person to look at and returns a line saying where.
std::string keep_for_inspection(const RgbImage &img, const std::string &name);

} // namespace displaytest
