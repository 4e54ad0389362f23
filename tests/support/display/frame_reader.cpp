/*
 * Reads back the channel, frame number and time that an overlay painted into a video frame, given
 * a picture of that frame at any scale. Each font cell is sampled at its centre, the pattern of
 * lit cells is matched against the known glyphs, and the resulting three lines are parsed into a
 * FrameInfo. Cell positions and glyphs come from the recgen functions, so layout and font must be
 * the ones the frame was painted with. Two further helpers measure brightness alone and need no
 * readable text.
 */
#include "frame_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string_view>

#include "font.hpp"
#include "overlay.hpp"

namespace displaytest {
namespace {

constexpr int kLines = 3;
// The length of the time line, as in T 01:23.456; shorter lines are read to the same width and end
// in blanks.
constexpr int kLongestLine = 11;
// Scaling and JPEG blur the edges of small glyphs; more wrong cells than
// this and the picture is not a readable frame.
constexpr int kMaxCellErrors = 3;
// Every character the overlay paints, and the blank after short lines.
constexpr std::string_view kCandidates = "0123456789CHFT :.";

// Where each font cell of the source frame landed in the picture.
class CellSampler {
public:
    // Keeps a reference to the image, which must outlive the sampler.
    CellSampler(const RgbImage &img, PixelRect picture, int source_width, int source_height)
        : img_(img), picture_(picture), source_width_(source_width), source_height_(source_height),
          layout_(recgen::overlay_layout(source_width, source_height)) {}

    bool ink(int line, int index, int column, int row) const {
        recgen::PixelBox box = recgen::cell_box(layout_, line, index, column, row);
        // The centre is the point farthest from the cell's blurred edges. It is scaled from source
        // to picture size and then shifted: centre 41 of a 1920-wide source, shown 960 wide from x
        // = 100, falls at 20.5 and reads pixel 120.
        double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
        int x = picture_.x + int(std::floor(cx * picture_.width / source_width_));
        int y = picture_.y + int(std::floor(cy * picture_.height / source_height_));
        // A cell outside the image counts as dark, so a picture that is partly cut off reads as
        // blanks or question marks instead of reading out of bounds.
        if (x < 0 || y < 0 || x >= img_.width || y >= img_.height)
            return false;
        return luma(pixel(img_, x, y)) > kInkThreshold;
    }

private:
    const RgbImage &img_;
    PixelRect picture_;
    int source_width_, source_height_;
    recgen::TextLayout layout_;
};

char read_char(const CellSampler &cells, int line, int index) {
    bool seen[recgen::kGlyphRows][recgen::kGlyphColumns];
    for (int row = 0; row < recgen::kGlyphRows; ++row)
        for (int column = 0; column < recgen::kGlyphColumns; ++column)
            seen[row][column] = cells.ink(line, index, column, row);
    // Keeps the two lowest error counts. A candidate that ties with the best one lands in second,
    // which makes the result ambiguous.
    int best = INT_MAX, second = INT_MAX;
    char best_char = '?';
    for (char c : kCandidates) {
        int errors = 0;
        for (int row = 0; row < recgen::kGlyphRows; ++row)
            for (int column = 0; column < recgen::kGlyphColumns; ++column)
                errors += seen[row][column] != recgen::glyph_ink(c, column, row);
        if (errors < best) {
            second = best;
            best = errors;
            best_char = c;
        } else if (errors < second) {
            second = errors;
        }
    }
    // A character must be both close enough and strictly better than any other candidate;
    // otherwise it is '?', which fits no shape in read_frame.
    return best <= kMaxCellErrors && second > best ? best_char : '?';
}

// Whether `line` is `shape` ('9' standing for any digit) then blanks.
bool has_shape(const std::string &line, std::string_view shape) {
    if (line.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    // Requiring blanks after the shape keeps CH12 from passing as CH9, so at most one of the
    // channel shapes can match.
    return line.find_first_not_of(' ', shape.size()) == std::string::npos;
}

} // namespace

std::ostream &operator<<(std::ostream &os, const FrameInfo &info) {
    return os << "CH" << info.channel << " F " << info.frame << " T " << info.time_text;
}

// Gives three lines of eleven characters, with '?' for what can't be read, or no lines when the
// image, picture or source size is empty.
std::vector<std::string> read_text(const RgbImage &img, PixelRect picture, int source_width, int source_height) {
    if (img.empty() || picture.empty() || source_width <= 0 || source_height <= 0)
        return {};
    CellSampler cells(img, picture, source_width, source_height);
    std::vector<std::string> lines(kLines);
    for (int line = 0; line < kLines; ++line)
        for (int index = 0; index < kLongestLine; ++index)
            lines[size_t(line)] += read_char(cells, line, index);
    return lines;
}

std::optional<FrameInfo> read_frame(const RgbImage &img, PixelRect picture, int source_width, int source_height) {
    std::vector<std::string> lines = read_text(img, picture, source_width, source_height);
    if (lines.size() != kLines)
        return std::nullopt;
    size_t channel_digits = 0;
    for (std::string_view shape : {"CH9", "CH99", "CH999"})
        if (has_shape(lines[0], shape))
            channel_digits = shape.size() - 2;
    // These shape checks guarantee digits at the positions parsed below, so the stoi and stoll
    // calls there can't throw.
    if (!channel_digits || !has_shape(lines[1], "F 999999") || !has_shape(lines[2], "T 99:99.999"))
        return std::nullopt;
    const std::string &t = lines[2];
    FrameInfo info;
    info.channel = std::stoi(lines[0].substr(2, channel_digits));
    info.frame = std::stoll(lines[1].substr(2, 6));
    info.time_text = t.substr(2, 9);
    // Minutes, seconds and milliseconds sit at fixed places: T 01:23.456 gives 60000 + 23000 + 456
    // = 83456.
    info.time_ms = std::stoll(t.substr(2, 2)) * 60000 + std::stoll(t.substr(5, 2)) * 1000 + std::stoll(t.substr(8, 3));
    return info;
}

// Averages over the part of the rectangle inside the image. No overlap gives 0, the same as a
// black area, so callers can't tell the two apart.
double mean_luma(const RgbImage &img, PixelRect rect) {
    int x0 = std::max(0, rect.x), x1 = std::min(img.width, rect.x + rect.width);
    int y0 = std::max(0, rect.y), y1 = std::min(img.height, rect.y + rect.height);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += luma(pixel(img, x, y));
    return sum / (double(x1 - x0) * double(y1 - y0));
}

// Finds the smallest rectangle around the pixels brighter than the threshold; one equal to it is
// left out.
PixelRect content_bounds(const RgbImage &img, int threshold) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (luma(pixel(img, x, y)) > threshold) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // x1 is still -1 only when no pixel passed the threshold.
    if (x1 < 0)
        return {};
    // Both ends are inclusive, hence the + 1: columns 10 to 19 are 10 wide.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace displaytest
