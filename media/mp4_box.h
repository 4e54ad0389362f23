// MP4 boxes: a big-endian 32-bit size that counts the header, a
// four-character type, and for size 1 a 64-bit size after the type. Size 0
// means the box runs to the end of its parent (for a top-level box, the file).
// Offsets are counted from the start of the bytes or file being walked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dashview::media {

inline constexpr unsigned kBoxHeaderSize = 8;
inline constexpr unsigned kLargeBoxHeaderSize = 16;

// Big-endian, as box fields and H.264 NAL unit lengths are written.
inline uint64_t ReadBigEndian(const uint8_t *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

enum class BoxStatus {
    Ok,
    End,        // nothing left of the parent
    Truncated,  // the parent, or the bytes at hand, end inside the header
    TooSmall,   // the size does not even cover the header
    PastParent, // the box runs past the end of its parent
};

struct Box {
    uint64_t offset = 0; // of the header
    uint64_t size = 0;   // header included; for size 0, what the parent has left
    unsigned header = 0; // 8, or 16 with a 64-bit size
    char type[4] = {};
    bool large = false; // the size field was 1
    bool toEnd = false; // the size field was 0

    bool is(const char *name) const;
    uint64_t payload() const { return offset + header; }
    uint64_t end() const { return offset + size; }
};

// Reads the header of the box at offset `at` of a parent that ends at `end`,
// from the `available` bytes at p (16 are enough). What could be read is
// filled in whatever the result: the type and `large` once 8 bytes are there.
BoxStatus ReadBoxHeader(const uint8_t *p, size_t available, uint64_t at, uint64_t end, Box &box);

// The boxes in [begin, end) of data, one after the other; for a box's
// children: ChildBoxes(data, box.payload(), box.end()).
class ChildBoxes {
public:
    ChildBoxes(const uint8_t *data, uint64_t begin, uint64_t end) : data_(data), at_(begin), end_(end) {}

    // The next box, or false when the parent ends or a header is damaged;
    // status() then tells which. A damaged box is still described in `box`.
    bool next(Box &box);
    BoxStatus status() const { return status_; }

private:
    const uint8_t *data_;
    uint64_t at_;
    uint64_t end_;
    BoxStatus status_ = BoxStatus::Ok;
};

// The first box along a path of types such as "moov/trak/mdia", searched in
// [begin, end) of data. False when a step is missing or a box before it on
// its level is damaged.
bool FindBox(const uint8_t *data, uint64_t begin, uint64_t end, std::string_view path, Box &box);

} // namespace dashview::media
