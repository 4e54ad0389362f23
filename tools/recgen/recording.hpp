// Writes one channel file of a recording: H.264 or H.265 video, AAC audio and
// the telemetry track, in that track order, through FFmpeg's MP4 muxer.
#pragma once

#include <cstdint>
#include <ctime>

#include "encoders.hpp"
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace recgen {

// How the tracks' samples follow one another in the media data.
enum class Interleave {
    Muxer,   // FFmpeg's own: by decoding time, sample by sample
    Seconds, // a second of pictures, then its sound in one run, then its block
};

enum class TelemetryPlace { Interleaved, AtEnd, None };

struct RecordingOptions {
    int channel = 1;
    int width = 320;
    int height = 180;
    AVRational fps{30, 1};
    int seconds = 5;
    std::time_t start = 0; // wall clock of the first frame, as if UTC
    double drive_time = 0; // seconds into the drive at the first frame
    uint32_t seed = 1;
    // The number painted on the first picture: a recording that goes on
    // where another one stopped numbers its pictures on from it.
    int64_t first_frame = 0;
    bool parked = false;
    // Camera-like pictures (textured, noisy) at a dashcam's bit rate instead
    // of flat ones whose frame numbers tests read back.
    bool camera = false;
    int64_t bit_rate = 0; // bit/s for camera pictures; 0: by picture size
    VideoCodec codec = VideoCodec::H264;
    int b_frames = 0;
    Interleave interleave = Interleave::Muxer;
    TelemetryPlace telemetry = TelemetryPlace::Interleaved;
};

// Throws std::runtime_error (or std::invalid_argument for bad options).
void write_recording(const std::string &path, const RecordingOptions &options);

} // namespace recgen
