/*
 * Builds an EXIF segment byte by byte and splices it into an encoded JPEG. exif_segment turns the
 * tags into two lists of entries, lays them out in one TIFF buffer where the first directory
 * points to the second, and puts marker, length and header in front; insert_segment then finds the
 * place for the result. Offsets inside the TIFF data count from the start of that buffer, not from
 * the segment or the file.
 */
#include "jpeg_exif.h"

#include <algorithm>
#include <array>

namespace dashview {

namespace {

enum : uint16_t { kAscii = 2, kLong = 4, kUndefined = 7 };
enum : uint16_t {
    kImageDescription = 0x010E,
    kExifIfd = 0x8769,
    kExifVersion = 0x9000,
    kDateTimeOriginal = 0x9003,
    kSubSecTimeOriginal = 0x9291,
};

struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint8_t> value; // bytes; a LONG as four bytes
};

// Low byte first, so 0x8769 is stored as 69 87. `out` must already reach past `at + 1`, since
// nothing here grows it.
void put16(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

std::vector<uint8_t> ascii(const std::string &text) {
    std::vector<uint8_t> v;
    for (unsigned char c : text)
        v.push_back(c < 0x80 && c >= 0x20 ? c : '?'); // the type is 7-bit ASCII
    v.push_back(0);
    return v;
}

// Bytes an IFD takes: a 2-byte count, 12 per entry, a 4-byte next-IFD offset, then each value over
// 4 bytes, padded to an even length. One entry with a 20-byte date takes 2 + 12 + 4 + 20 = 38.
size_t ifd_size(const std::vector<Entry> &entries) {
    size_t size = 2 + entries.size() * 12 + 4;
    for (const Entry &e : entries)
        if (e.value.size() > 4)
            size += e.value.size() + (e.value.size() & 1);
    return size;
}

// Writes an IFD at `at` of the TIFF data: entries (sorted by tag), no next
// IFD, then the values that do not fit in an entry.
void write_ifd(std::vector<uint8_t> &tiff, size_t at, const std::vector<Entry> &entries) {
    tiff.resize(at + ifd_size(entries));
    put16(tiff, at, uint32_t(entries.size()));
    size_t values = at + 2 + entries.size() * 12 + 4;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        const size_t slot = at + 2 + i * 12;
        put16(tiff, slot, e.tag);
        put16(tiff, slot + 2, e.type);
        put32(tiff, slot + 4, e.type == kLong ? 1 : uint32_t(e.value.size()));
        if (e.value.size() <= 4) {
            // A short value sits at the start of the 4-byte field; the bytes after it stay zero
            // from the resize.
            std::copy(e.value.begin(), e.value.end(), tiff.begin() + std::ptrdiff_t(slot + 8));
        } else {
            put32(tiff, slot + 8, uint32_t(values));
            std::copy(e.value.begin(), e.value.end(), tiff.begin() + std::ptrdiff_t(values));
            values += e.value.size() + (e.value.size() & 1);
        }
    }
    put32(tiff, at + 2 + entries.size() * 12, 0);
}

} // namespace

std::vector<uint8_t> exif_segment(const StillTags &tags) {
    if (tags.empty())
        return {};
    std::vector<Entry> exif{{kExifVersion, kUndefined, {'0', '2', '3', '2'}}};
    if (!tags.date_time_original.empty())
        exif.push_back({kDateTimeOriginal, kAscii, ascii(tags.date_time_original)});
    if (!tags.sub_sec_time_original.empty())
        exif.push_back({kSubSecTimeOriginal, kAscii, ascii(tags.sub_sec_time_original)});
    std::vector<Entry> ifd0;
    if (!tags.description.empty())
        ifd0.push_back({kImageDescription, kAscii, ascii(tags.description)});
    // Four zero bytes hold the place of the Exif IFD's offset, which depends on the size of this
    // list with the entry in it.
    ifd0.push_back({kExifIfd, kLong, std::vector<uint8_t>(4)});

    std::vector<uint8_t> tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Without a description this is 8 + 18 = 26, right where the first write_ifd ends.
    const size_t exif_at = 8 + ifd_size(ifd0);
    put32(ifd0.back().value, 0, uint32_t(exif_at));
    write_ifd(tiff, 8, ifd0);
    write_ifd(tiff, exif_at, exif);

    static constexpr std::array<uint8_t, 6> kHeader{'E', 'x', 'i', 'f', 0, 0};
    const size_t length = 2 + kHeader.size() + tiff.size(); // the length counts itself
    if (length > 0xFFFF)
        return {};
    std::vector<uint8_t> segment{0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    segment.insert(segment.end(), kHeader.begin(), kHeader.end());
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

std::vector<uint8_t> insert_segment(const uint8_t *jpeg, size_t size, const std::vector<uint8_t> &segment) {
    std::vector<uint8_t> out(jpeg, jpeg + size);
    if (segment.empty() || size < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return out;
    size_t at = 2;
    // A JFIF APP0 stays first, as its readers expect.
    if (size >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        // The length counts its own two bytes but not the marker: 00 10 gives 16, so the new
        // segment goes in at 20. A length below 2 or past the end leaves it right after SOI.
        const size_t app0 = size_t(jpeg[4]) << 8 | jpeg[5];
        if (app0 >= 2 && 4 + app0 <= size)
            at = 4 + app0;
    }
    out.insert(out.begin() + std::ptrdiff_t(at), segment.begin(), segment.end());
    return out;
}

} // namespace dashview
