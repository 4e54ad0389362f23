#include "mp4_boxes.h"

#include "mp4_box.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/types.h>
#include <unistd.h>

namespace dashview {
namespace {

constexpr int kBoxHeaderSize = int(media::kBoxHeaderSize);

bool is_lowercase_type(const media::Box &box) {
    for (char c : box.type)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// Sizes 0 (to the end of the parent) and 1 (64-bit size) are not supported,
// and nothing smaller than a header can be a box.
bool plain_size(const media::Box &box) {
    return !box.large && !box.toEnd;
}

// Reads the header at offset: 0 with size set, or a negative result.
int read_top_level_header(const FileOps &ops, int handle, int64_t offset, uint8_t header[kBoxHeaderSize]) {
    int64_t at = ops.seek(handle, offset, SEEK_SET);
    if (at < 0)
        return at < INT32_MIN ? kBoxReadError : int(at);
    if (at != offset)
        return kBoxReadError;
    int got = ReadFully(ops, handle, header, kBoxHeaderSize);
    if (got < 0)
        return got;
    return got == kBoxHeaderSize ? 0 : kBoxReadError;
}

// Reads the payload in pieces, so that a size claimed by a damaged header
// costs no more memory than the file really holds.
int read_payload(const FileOps &ops, int handle, uint32_t size, std::vector<uint8_t> &payload) {
    constexpr uint32_t kPiece = 1u << 20;
    payload.clear();
    while (payload.size() < size) {
        uint32_t piece = std::min<uint32_t>(kPiece, size - uint32_t(payload.size()));
        size_t old = payload.size();
        payload.resize(old + piece);
        int got = ReadFully(ops, handle, payload.data() + old, piece);
        if (got < 0)
            return got;
        if (uint32_t(got) != piece)
            return kBoxReadError;
    }
    return 0;
}

// A level of the walk that ended where its box does, without finding it.
constexpr int kLevelDone = 1;

// More blocks than a day of recording holds at ten a second: past this a
// sample table is damage, and the chunks alone are read.
constexpr uint64_t kMaxBlocks = 1u << 20;

// The dashcam writes one block per chunk; other cameras put several blocks
// in a chunk (all of them at the end of the file, say). With the sample
// table's samples per chunk and sizes, every block's offset; the chunk
// offsets unchanged when those boxes are missing or cannot be believed.
void expand_to_samples(const uint8_t *moov, uint64_t begin, uint64_t end, std::vector<uint32_t> &offsets) {
    media::Box stsc, stsz;
    if (!media::FindBox(moov, begin, end, "stsc", stsc) || !media::FindBox(moov, begin, end, "stsz", stsz) ||
        stsc.size < stsc.header + 8 || stsz.size < stsz.header + 12)
        return;
    const uint8_t *runs = moov + stsc.payload() + 8;
    const uint64_t run_count =
        std::min<uint64_t>(media::ReadBigEndian(runs - 4, 4), (stsc.size - stsc.header - 8) / 12);
    const uint8_t *sizes = moov + stsz.payload() + 12;
    const uint32_t uniform = uint32_t(media::ReadBigEndian(sizes - 8, 4));
    const uint64_t sample_count = media::ReadBigEndian(sizes - 4, 4);
    if (run_count == 0 || sample_count > kMaxBlocks ||
        (uniform == 0 && (stsz.size - stsz.header - 12) / 4 < sample_count))
        return;
    std::vector<uint32_t> blocks;
    uint64_t sample = 0;
    for (uint64_t chunk = 0, run = 0; chunk < offsets.size() && sample < sample_count; ++chunk) {
        while (run + 1 < run_count && media::ReadBigEndian(runs + 12 * (run + 1), 4) <= chunk + 1)
            ++run;
        const uint64_t in_chunk = media::ReadBigEndian(runs + 12 * run + 4, 4);
        uint64_t at = offsets[chunk];
        for (uint64_t k = 0; k < in_chunk && sample < sample_count; ++k, ++sample) {
            if (at > UINT32_MAX)
                return;
            blocks.push_back(uint32_t(at));
            at += uniform ? uniform : media::ReadBigEndian(sizes + 4 * sample, 4);
        }
    }
    if (blocks.size() >= offsets.size())
        offsets.swap(blocks);
}

// Depth first through [begin, end) of moov: kLevelDone, 0 with the offsets,
// or a negative BoxError. Containers nested deeper than any recording's are
// skipped whole.
int find_offsets(const uint8_t *moov, uint64_t begin, uint64_t end, int depth, int &tracks,
                 std::vector<uint32_t> &offsets) {
    constexpr int kMaxDepth = 16;
    media::ChildBoxes children(moov, begin, end);
    media::Box box;
    while (children.next(box)) {
        if (!plain_size(box))
            return kBoxBadSize;
        bool enter = false;
        if (box.is("trak"))
            enter = ++tracks == 3;
        else if (box.is("mdia") || box.is("minf") || box.is("stbl"))
            enter = true;
        else if (box.is("stco")) {
            if (box.size < 16)
                return kBoxBadSize;
            // Counted from the box size rather than the entry-count field.
            const uint8_t *entries = moov + box.payload() + 8;
            uint64_t count = (box.size - 16) / 4;
            offsets.clear();
            offsets.reserve(count);
            for (uint64_t i = 0; i < count; ++i)
                offsets.push_back(uint32_t(media::ReadBigEndian(entries + 4 * i, 4)));
            expand_to_samples(moov, begin, end, offsets);
            return 0;
        } else if (!is_lowercase_type(box))
            return kBoxBadType; // for example 'co64'
        if (enter && depth + 1 < kMaxDepth) {
            int result = find_offsets(moov, box.payload(), box.end(), depth + 1, tracks, offsets);
            if (result != kLevelDone)
                return result;
        }
    }
    switch (children.status()) {
    case media::BoxStatus::End:
        return kLevelDone;
    case media::BoxStatus::Truncated:
        // A cut header, unless it is the 64-bit size that is cut.
        return box.large ? kBoxBadSize : kBoxNoTelemetryTrack;
    default:
        return kBoxBadSize;
    }
}

} // namespace

int ReadFully(const FileOps &ops, int handle, void *buffer, unsigned size) {
    unsigned done = 0;
    while (done < size) {
        int got = ops.read(handle, static_cast<uint8_t *>(buffer) + done, size - done);
        if (got < 0)
            return got;
        if (got == 0 || unsigned(got) > size - done)
            break;
        done += unsigned(got);
    }
    return int(done);
}

int ReadMoovPayload(const FileOps &ops, int handle, std::vector<uint8_t> &payload) {
    int64_t offset = 0;
    for (int skipped = 0;; ++skipped) {
        uint8_t header[kBoxHeaderSize];
        int result = read_top_level_header(ops, handle, offset, header);
        if (result < 0)
            return result;
        // The file's size is not asked: a box past its end fails the read.
        media::Box box;
        media::BoxStatus status = media::ReadBoxHeader(header, kBoxHeaderSize, uint64_t(offset), UINT64_MAX, box);
        if (!plain_size(box) || status != media::BoxStatus::Ok)
            return kBoxBadSize;
        if (box.is("moov")) {
            if (box.size - kBoxHeaderSize > kMaxMoovPayload)
                return kBoxBadSize;
            try {
                return read_payload(ops, handle, uint32_t(box.size - kBoxHeaderSize), payload);
            } catch (const std::bad_alloc &) {
                payload.clear();
                return kBoxNoMemory;
            }
        }
        if (!is_lowercase_type(box))
            return kBoxBadType;
        if (skipped == kMaxBoxesBeforeMoov)
            return kBoxTooManyBeforeMoov;
        offset += int64_t(box.size);
    }
}

int FindMovieDurationMs(const uint8_t *moov, size_t size, int64_t &durationMs) {
    media::Box box;
    if (!media::FindBox(moov, 0, size, "mvhd", box) || box.size < box.header + 4)
        return kBoxBadSize;
    const uint8_t *p = moov + box.payload();
    const bool wide = p[0] == 1; // version 1: 64-bit times
    const uint64_t need = wide ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
    if (box.size < box.header + need)
        return kBoxBadSize;
    const uint8_t *scale = p + (wide ? 20 : 12);
    const uint64_t timescale = media::ReadBigEndian(scale, 4);
    const uint64_t duration = media::ReadBigEndian(scale + 4, wide ? 8 : 4);
    if (timescale == 0 || duration > uint64_t(INT64_MAX) / 1000)
        return kBoxBadSize;
    durationMs = int64_t(duration * 1000 / timescale);
    return 0;
}

int FindTelemetryBlockOffsets(const uint8_t *moov, size_t size, std::vector<uint32_t> &offsets) {
    int tracks = 0;
    int result = find_offsets(moov, 0, size, 0, tracks, offsets);
    return result == kLevelDone ? kBoxNoTelemetryTrack : result;
}

} // namespace dashview
