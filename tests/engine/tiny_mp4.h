// A few frames of video in an MP4 file, encoded by FFmpeg, so that demuxer
// tests need no sample files.
#pragma once

#include <string>

namespace dashview_test {

// Writes `frames` frames of 64x48 video at 10 frames per second to `path`.
// Returns an empty string on success, else what failed.
std::string write_tiny_mp4(const std::string &path, int frames);

} // namespace dashview_test
