// Reading frames painted by the recordings generator, at their own size and
// scaled into a part of a larger or smaller picture as a player draws them.
#include <array>

#include <gtest/gtest.h>

#include "font.hpp"
#include "frame_reader.h"
#include "overlay.hpp"
#include "test_frames.h"

namespace displaytest {
namespace {

struct ReadCase {
    const char *name;
    int source_width, source_height;
    int canvas_width, canvas_height;
    PixelRect picture; // where the frame is drawn in the canvas
    int channel;
    int64_t index;
    AVRational fps;
};

void PrintTo(const ReadCase &c, std::ostream *os) {
    *os << c.name;
}

const ReadCase kReadCases[] = {
    {"small_as_is", 320, 180, 320, 180, {0, 0, 320, 180}, 1, 123, {30, 1}},
    {"medium_as_is", 640, 360, 640, 360, {0, 0, 640, 360}, 2, 4567, {30000, 1001}},
    {"large_as_is", 1280, 720, 1280, 720, {0, 0, 1280, 720}, 3, 107892, {30, 1}},
    {"first_frame", 320, 180, 320, 180, {0, 0, 320, 180}, 1, 0, {25, 1}},
    {"scaled_up", 320, 180, 640, 480, {80, 105, 480, 270}, 1, 98765, {30, 1}},
    {"scaled_down", 320, 180, 256, 160, {28, 24, 200, 112}, 2, 86399, {30, 1}},
    {"letterboxed", 1280, 720, 640, 480, {0, 60, 640, 360}, 3, 1800, {25, 1}},
    {"pillarboxed", 640, 480, 800, 450, {100, 0, 600, 450}, 1, 31, {30, 1}},
};

class ReadFrameTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrameTest, ReadsChannelNumberAndTime) {
    const ReadCase &c = GetParam();
    recgen::FramePtr frame = painted_frame(c.source_width, c.source_height, c.channel, c.index, c.fps);
    RgbImage canvas(c.canvas_width, c.canvas_height);
    paste(canvas, rgb_from_frame(frame.get(), c.picture.width, c.picture.height), c.picture.x, c.picture.y);

    std::optional<FrameInfo> info = read_frame(canvas, c.picture, c.source_width, c.source_height);
    ASSERT_TRUE(info) << ::testing::PrintToString(read_text(canvas, c.picture, c.source_width, c.source_height)) << "\n"
                      << keep_for_inspection(canvas, c.name);
    EXPECT_EQ(*info, painted_info(c.channel, c.index, c.fps));
    // The black bars around a letter-boxed picture are found as such.
    EXPECT_EQ(content_bounds(canvas, 10), c.picture);
    if (c.picture.y > 0) {
        EXPECT_EQ(mean_luma(canvas, {0, 0, c.canvas_width, c.picture.y}), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Painted, ReadFrameTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// What is not a frame must not read as one, not even as a wrong one.
struct NotAFrame {
    const char *name;
    RgbImage canvas;
    PixelRect picture;
};

std::vector<NotAFrame> not_frames() {
    recgen::FramePtr frame = painted_frame(640, 360, 2, 4567, {30, 1});
    RgbImage painted = rgb_from_frame(frame.get());
    RgbImage tall(640, 720);
    paste(tall, painted, 0, 0);
    return {
        {"black", RgbImage(640, 360), {0, 0, 640, 360}},
        {"white", RgbImage(640, 360, {255, 255, 255}), {0, 0, 640, 360}},
        {"grey", RgbImage(640, 360, {40, 40, 40}), {0, 0, 640, 360}},
        // A picture looked for a character's width off where it is.
        {"shifted", painted, {36, 0, 640, 360}},
        // The frame drawn in only the top half of where it is looked for.
        {"squashed", tall, {0, 0, 640, 720}},
    };
}

TEST(ReadFrameRejects, WhatIsNotAFrame) {
    for (const NotAFrame &c : not_frames()) {
        SCOPED_TRACE(c.name);
        std::optional<FrameInfo> info = read_frame(c.canvas, c.picture, 640, 360);
        EXPECT_FALSE(info) << "read " << *info;
    }
}

// One character drawn otherwise than the font has it: the last '0' of
// "F 004560", as rows of '#' (ink) and '.' like the font's own table.
struct Damage {
    const char *name;
    std::array<const char *, recgen::kGlyphRows> drawn;
    bool still_reads; // as the undamaged frame
};

const Damage kDamage[] = {
    {"two_cells_off", {"####.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".####"}, true},
    // Three cells from '0' and three from '8': neither may be guessed.
    {"between_0_and_8", {".###.", "#...#", "#..##", ".##.#", "#...#", "#...#", ".###."}, false},
    {"covered_by_a_block", {"#####", "#####", "#####", "#####", "#####", "#####", "#####"}, false},
    {"wiped", {".....", ".....", ".....", ".....", ".....", ".....", "....."}, false},
};

TEST(ReadFrameDamage, ReadsSlightDamageAndNeverGuesses) {
    constexpr int kWidth = 640, kHeight = 360, kLine = 1, kIndex = 7;
    recgen::FramePtr frame = painted_frame(kWidth, kHeight, 2, 4560, {30, 1});
    const RgbImage clean = rgb_from_frame(frame.get());
    const RgbPixel background = pixel(clean, 0, 0);
    recgen::TextLayout layout = recgen::overlay_layout(kWidth, kHeight);
    for (const Damage &d : kDamage) {
        SCOPED_TRACE(d.name);
        RgbImage img = clean;
        for (int row = 0; row < recgen::kGlyphRows; ++row)
            for (int column = 0; column < recgen::kGlyphColumns; ++column) {
                recgen::PixelBox box = recgen::cell_box(layout, kLine, kIndex, column, row);
                bool ink = d.drawn[size_t(row)][column] == '#';
                fill_rect(img, {box.x, box.y, box.width, box.height}, ink ? RgbPixel{255, 255, 255} : background);
            }
        std::optional<FrameInfo> info = read_frame(img, {0, 0, kWidth, kHeight}, kWidth, kHeight);
        if (d.still_reads) {
            ASSERT_TRUE(info) << ::testing::PrintToString(read_text(img, {0, 0, kWidth, kHeight}, kWidth, kHeight));
            EXPECT_EQ(*info, painted_info(2, 4560, {30, 1}));
        } else {
            EXPECT_FALSE(info) << "read " << *info;
        }
    }
}

} // namespace
} // namespace displaytest
