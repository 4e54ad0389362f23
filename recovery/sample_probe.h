// Recognising one sample of each track at a byte of the media data, by its
// own structure rather than by the sizes a reference recording shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVPacket;
struct AVFrame;

namespace dashview::recovery {

class ByteSource;

enum class Probe { Whole, Incomplete, Invalid };

// What the video's configuration tells about its NAL units.
struct VideoShape {
    bool hevc = false;
    int nal_length_size = 4;
    uint32_t max_nal = 16 << 20;
    uint32_t macroblocks = 0;      // H.264: of one picture; 0 when unknown
    std::vector<unsigned> pps_ids; // picture parameter sets the configuration holds; empty: any
};

// Reads the configuration record (avcC or hvcC) of the reference's video.
VideoShape ReadVideoShape(const AVCodecParameters *video);

// An access unit of length-prefixed NAL units at `at`, whose bytes are
// written up to `end`. `ends` gets every place where the picture could end
// (after each slice or trailing unit of it), shortest first, for the
// caller to choose among when what follows is ambiguous.
Probe ProbeVideo(ByteSource &source, uint64_t at, uint64_t end, const VideoShape &shape, std::vector<uint32_t> &ends,
                 bool &key);

// A telemetry block of `size` bytes: tagged records laid out as the camera
// writes them. `seconds` gets the block's time stamp.
Probe ProbeTelemetry(const uint8_t *data, size_t available, size_t size, int32_t &seconds);
bool TelemetryCouldStart(const uint8_t *data, size_t available);

// Raw AAC frames have no header: the length is the shortest run of bytes the
// decoder takes as a whole frame.
class AudioProbe {
public:
    explicit AudioProbe(const AVCodecParameters *parameters); // throws RecoveryError
    ~AudioProbe();
    AudioProbe(const AudioProbe &) = delete;
    AudioProbe &operator=(const AudioProbe &) = delete;

    Probe probe(const uint8_t *data, size_t available, size_t &size);
    bool could_start(const uint8_t *data, size_t available) const;

private:
    bool decodes(const uint8_t *data, size_t size);
    void release();

    AVCodecContext *decoder_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    size_t max_frame_ = 0;
    int first_element_ = -1; // syntax element every frame starts with, -1 any
    size_t last_size_ = 0;
};

} // namespace dashview::recovery
