#include "nal_unit.h"
#include "sample_probe.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace dashview::recovery {
namespace {

// The picture parameter set's id opens its payload.
void add_pps(VideoShape &shape, const uint8_t *nal, size_t size) {
    const size_t header = shape.hevc ? 2 : 1;
    uint64_t id = 0;
    if (size > header && ReadGolombs(nal + header, size - header, 0, 1, &id))
        shape.pps_ids.push_back(unsigned(id));
}

// The NAL unit behind a 16-bit size at `at`, and `at` moved past it; false
// when either runs past `n`.
bool next_sized_unit(const uint8_t *p, size_t n, size_t &at, const uint8_t **unit, size_t *size) {
    if (at + 2 > n)
        return false;
    *size = size_t(p[at]) << 8 | p[at + 1];
    if (at + 2 + *size > n)
        return false;
    *unit = p + at + 2;
    at += 2 + *size;
    return true;
}

// avcC: version, profile, compatibility, level, length size, then the
// sequence and picture parameter sets, each behind a 16-bit size.
bool read_avcc(const uint8_t *p, size_t n, VideoShape &shape) {
    if (n < 7 || p[0] != 1)
        return false;
    shape.nal_length_size = (p[4] & 3) + 1;
    size_t at = 6;
    for (int list = 0, count = p[5] & 31; list < 2; ++list) {
        for (int i = 0; i < count; ++i) {
            const uint8_t *unit = nullptr;
            size_t size = 0;
            if (!next_sized_unit(p, n, at, &unit, &size))
                return false;
            if (list == 1)
                add_pps(shape, unit, size);
        }
        if (list == 0) {
            if (at >= n)
                return true; // no picture parameter sets listed: any id
            count = p[at++];
        }
    }
    return true;
}

// hvcC: 22 bytes of profile and format, then arrays of NAL units by type.
bool read_hvcc(const uint8_t *p, size_t n, VideoShape &shape) {
    if (n < 23 || p[0] != 1)
        return false;
    shape.nal_length_size = (p[21] & 3) + 1;
    size_t at = 23;
    for (int array = 0, arrays = p[22]; array < arrays; ++array) {
        if (at + 3 > n)
            return false;
        const int type = p[at] & 63, count = p[at + 1] << 8 | p[at + 2];
        at += 3;
        for (int i = 0; i < count; ++i) {
            const uint8_t *unit = nullptr;
            size_t size = 0;
            if (!next_sized_unit(p, n, at, &unit, &size))
                return false;
            if (type == 34)
                add_pps(shape, unit, size);
        }
    }
    return true;
}

} // namespace

VideoShape ReadVideoShape(const AVCodecParameters *video) {
    VideoShape shape;
    shape.hevc = video->codec_id == AV_CODEC_ID_HEVC;
    const bool ok = shape.hevc ? read_hvcc(video->extradata, size_t(video->extradata_size), shape)
                               : read_avcc(video->extradata, size_t(video->extradata_size), shape);
    if (!ok)
        shape.pps_ids.clear(); // a damaged list would refuse every picture
    if (!shape.hevc)
        shape.macroblocks = uint32_t(((video->width + 15) / 16) * ((video->height + 15) / 16));
    return shape;
}

} // namespace dashview::recovery
