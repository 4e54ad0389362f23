#include "sample_probe.h"

#include "recovery.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dashview::recovery {
namespace {

constexpr int kSce = 0, kCpe = 1, kDse = 4, kFil = 6;
// Failed tries are the method here, not news: the decoder's complaints are
// raised past every level FFmpeg prints.
constexpr int kSilenced = 100; // levels above 255 wrap around
// An AAC frame spends at most 6144 bits on each channel.
constexpr size_t kMaxFrameBytesPerChannel = 6144 / 8;

} // namespace

AudioProbe::AudioProbe(const AVCodecParameters *parameters) {
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_) {
        release();
        throw std::bad_alloc();
    }
    decoder_->err_recognition = AV_EF_EXPLODE | AV_EF_BUFFER | AV_EF_BITSTREAM;
    decoder_->log_level_offset = kSilenced;
    if (avcodec_parameters_to_context(decoder_, parameters) < 0 || avcodec_open2(decoder_, codec, nullptr) < 0) {
        release();
        throw RecoveryError(RecoveryError::Kind::Reference, "the reference recording's sound cannot be decoded");
    }
    int channels = std::max(1, parameters->ch_layout.nb_channels);
    max_frame_ = kMaxFrameBytesPerChannel * size_t(channels);
    first_element_ = channels == 1 ? kSce : channels == 2 ? kCpe : -1;
}

AudioProbe::~AudioProbe() {
    release();
}

void AudioProbe::release() {
    avcodec_free_context(&decoder_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

// A frame opens with its channel element, or with data or fill (an encoder
// puts its name into the first frame so).
bool AudioProbe::could_start(const uint8_t *data, size_t available) const {
    if (available == 0 || first_element_ < 0)
        return true;
    int element = data[0] >> 5;
    return element == first_element_ || element == kDse || element == kFil;
}

// One frame decoded from exactly these bytes. Fewer bytes than the frame
// holds make the decoder run out before the frame's end element.
bool AudioProbe::decodes(const uint8_t *data, size_t size) {
    avcodec_flush_buffers(decoder_);
    if (av_new_packet(packet_, int(size)) < 0)
        throw std::bad_alloc();
    std::memcpy(packet_->data, data, size);
    bool ok = avcodec_send_packet(decoder_, packet_) >= 0 && avcodec_receive_frame(decoder_, frame_) >= 0;
    av_packet_unref(packet_);
    av_frame_unref(frame_);
    return ok;
}

Probe AudioProbe::probe(const uint8_t *data, size_t available, size_t &size) {
    size = 0;
    if (!available || !could_start(data, available))
        return available ? Probe::Invalid : Probe::Incomplete;
    size_t hi = std::min(available, max_frame_);
    if (!decodes(data, hi))
        return available < max_frame_ ? Probe::Incomplete : Probe::Invalid;
    // The frames of one stream are close in size: try the last one's first.
    size_t lo = 1;
    if (last_size_ && last_size_ < hi && decodes(data, last_size_))
        hi = last_size_;
    else if (last_size_ && last_size_ < hi)
        lo = last_size_ + 1;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (decodes(data, mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    // The end element's bits are in a frame's last byte, so it is never zero.
    if (data[hi - 1] == 0)
        return Probe::Invalid;
    size = last_size_ = hi;
    return Probe::Whole;
}

} // namespace dashview::recovery
