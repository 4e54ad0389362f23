// The mosaic's file: pictures encoded to H.264 with libx264, channel 1's
// sound copied as the camera encoded it (AAC fits MP4 as it is), written
// under a temporary name beside the destination and linked into place at
// the end, so a failure or cancel leaves nothing and no file is replaced.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace dashview::evidence {

struct MosaicWriteError : std::runtime_error {
    MosaicWriteError(const std::string &what, int error = 0) : std::runtime_error(what), errorNumber(error) {}
    int errorNumber;
};

struct MosaicEncoding {
    int width = 0, height = 0;
    AVRational fps{30, 1};
    const AVCodecParameters *sound = nullptr; // null: no sound track
    std::string preset = "veryfast";          // libx264's speed against size
    int crf = 21;
};

class MosaicWriter {
public:
    // Throws MosaicWriteError.
    MosaicWriter(std::string destination, const MosaicEncoding &encoding);
    ~MosaicWriter();
    MosaicWriter(const MosaicWriter &) = delete;
    MosaicWriter &operator=(const MosaicWriter &) = delete;

    void Picture(AVFrame *frame, int64_t index); // index: pictures before it
    void Sound(AVPacket *packet);                // timed in microseconds of the mosaic
    void Finish();

private:
    void CreateTemporary();
    void OpenEncoder(const MosaicEncoding &encoding);
    void OpenMuxer(const MosaicEncoding &encoding);
    void Drain();
    [[noreturn]] void Fail(int rc) const;

    std::string destination_, temp_;
    AVCodecContext *encoder_ = nullptr;
    AVFormatContext *out_ = nullptr;
    AVPacket *packet_ = nullptr;
    int sound_ = -1;
    int64_t lastSoundDts_ = INT64_MIN;
};

} // namespace dashview::evidence
