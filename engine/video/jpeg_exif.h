// The moment of a still image inside its JPEG file, as EXIF: image viewers
// show DateTimeOriginal as "taken" and ImageDescription as its caption.
// FFmpeg's MJPEG encoder writes no EXIF, so the segment is made here and
// placed into the encoded bytes right after SOI (after a JFIF header, when
// there is one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dashview {

struct StillTags {
    std::string date_time_original;    // "YYYY:MM:DD HH:MM:SS"; empty: not written
    std::string sub_sec_time_original; // milliseconds, "345"; empty: not written
    std::string description;           // ASCII caption; empty: not written

    bool empty() const { return date_time_original.empty() && description.empty(); }
};

// The APP1 "Exif" segment (marker included) holding the tags, little-endian
// TIFF with the dates in the Exif IFD; empty for empty tags or tags too long
// for one segment.
std::vector<uint8_t> exif_segment(const StillTags &tags);

// `jpeg` with `segment` after its SOI and a JFIF APP0 directly behind it;
// unchanged when it does not start with SOI or the segment is empty.
std::vector<uint8_t> insert_segment(const uint8_t *jpeg, size_t size, const std::vector<uint8_t> &segment);

} // namespace dashview
