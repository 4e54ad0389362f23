#include "mp4_boxes.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/types.h>
#include <unistd.h>

namespace dashview {
namespace {

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool is_type(const uint8_t *type, const char *name)
{
    return type[0] == uint8_t(name[0]) && type[1] == uint8_t(name[1]) &&
           type[2] == uint8_t(name[2]) && type[3] == uint8_t(name[3]);
}

bool is_lowercase_type(const uint8_t *type)
{
    for (int i = 0; i < 4; ++i)
        if (type[i] < 'a' || type[i] > 'z')
            return false;
    return true;
}

// Reads the header at offset: 0 with size set, or a negative result.
int read_top_level_header(const FileOps &ops, int handle, int64_t offset,
                          uint8_t header[kBoxHeaderSize])
{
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
int read_payload(const FileOps &ops, int handle, uint32_t size, std::vector<uint8_t> &payload)
{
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

} // namespace

int ReadFully(const FileOps &ops, int handle, void *buffer, unsigned size)
{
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

int ReadMoovPayload(const FileOps &ops, int handle, std::vector<uint8_t> &payload)
{
    int64_t offset = 0;
    for (int skipped = 0;; ++skipped) {
        uint8_t header[kBoxHeaderSize];
        int result = read_top_level_header(ops, handle, offset, header);
        if (result < 0)
            return result;
        uint32_t size = be32(header);
        // Sizes 0 (to the end of the file) and 1 (64-bit size) are not
        // supported, and nothing smaller than a header can be a box.
        if (size < kBoxHeaderSize)
            return kBoxBadSize;
        if (is_type(header + 4, "moov")) {
            if (size - kBoxHeaderSize > kMaxMoovPayload)
                return kBoxBadSize;
            try {
                return read_payload(ops, handle, size - kBoxHeaderSize, payload);
            } catch (const std::bad_alloc &) {
                payload.clear();
                return kBoxNoMemory;
            }
        }
        if (!is_lowercase_type(header + 4))
            return kBoxBadType;
        if (skipped == kMaxBoxesBeforeMoov)
            return kBoxTooManyBeforeMoov;
        offset += size;
    }
}

int FindTelemetryChunkOffsets(const uint8_t *moov, size_t size, std::vector<uint32_t> &offsets)
{
    // Ends of the boxes entered so far, the innermost last. Containers nested
    // deeper than any recording's are skipped whole, so the stack is fixed.
    constexpr int kMaxDepth = 16;
    size_t ends[kMaxDepth];
    int depth = 0;
    ends[depth] = size;
    int tracks = 0;
    size_t pos = 0;
    for (;;) {
        while (depth > 0 && pos == ends[depth])
            --depth;
        size_t end = ends[depth];
        if (end - pos < kBoxHeaderSize)
            return kBoxNoTelemetryTrack; // reached the end, or a cut header
        const uint8_t *box = moov + pos;
        uint32_t box_size = be32(box);
        const uint8_t *type = box + 4;
        if (box_size < kBoxHeaderSize || box_size > end - pos)
            return kBoxBadSize;
        bool enter = false;
        if (is_type(type, "trak"))
            enter = ++tracks == 3;
        else if (is_type(type, "mdia") || is_type(type, "minf") || is_type(type, "stbl"))
            enter = true;
        else if (is_type(type, "stco")) {
            if (box_size < 16)
                return kBoxBadSize;
            uint32_t count = (box_size - 16) / 4;
            offsets.clear();
            offsets.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
                offsets.push_back(be32(box + 16 + 4 * i));
            return 0;
        } else if (!is_lowercase_type(type))
            return kBoxBadType; // for example 'co64'
        if (enter && depth + 1 < kMaxDepth) {
            ends[++depth] = pos + box_size;
            pos += kBoxHeaderSize;
        } else {
            pos += box_size;
        }
    }
}

} // namespace dashview
