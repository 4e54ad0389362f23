// What a finished recording of the same channel tells about a cut one: the
// codec parameters of its tracks, their sample timing and the order in which
// the muxer interleaved their samples.
#pragma once

#include "file_ops.h"
#include "recovery.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/dict.h>
#include <libavutil/rational.h>
}

namespace dashview::recovery {

struct ParametersFree {
    void operator()(AVCodecParameters *p) const { avcodec_parameters_free(&p); }
};
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFree>;

struct ReferenceTrack {
    TrackKind kind = TrackKind::Video;
    ParametersPtr parameters;
    AVRational time_base{1, 1};
    int64_t first_dts = 0;
    int64_t first_pts = 0;    // video: when the first picture is shown
    int64_t step = 1;         // the usual dts step between samples
    uint32_t max_size = 0;    // largest sample
    uint32_t common_size = 0; // the size most samples have
    std::string handler;      // the track's handler name, kept for the copy
};

struct Reference {
    std::vector<ReferenceTrack> tracks;
    std::vector<int> file_order; // track of every sample, in file order
    int width = 0, height = 0;
};

// Throws RecoveryError (Reference) when the file is not a finished recording
// with one H.264 or H.265 video track, at most one AAC track and at most one
// data track.
Reference LoadReference(const FileOps &ops, const std::string &path);

} // namespace dashview::recovery
