// Cut recordings: what the muxer had written up to the cut, with the media
// data's size never filled in and no index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media_reader.hpp"
#include "power_cut.hpp"
#include "recording.hpp"

namespace fs = std::filesystem;
using namespace recgen_test;

namespace {

uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Top-level boxes as a reader finds them, up to the end or a size of zero.
std::vector<std::pair<std::string, uint32_t>> top_boxes(const std::vector<uint8_t> &file) {
    std::vector<std::pair<std::string, uint32_t>> boxes;
    size_t at = 0;
    while (at + 8 <= file.size()) {
        uint32_t size = be32(&file[at]);
        // The box is recorded before its size is judged, so an mdat with size 0 still appears as
        // the last entry.
        boxes.emplace_back(std::string(reinterpret_cast<const char *>(&file[at + 4]), 4), size);
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

class PowerCut : public ::testing::Test {
protected:
    // One finished recording serves both tests, which only read it. The teardown frees just the
    // path object; the file goes with the test folder.
    static void SetUpTestSuite() {
        whole_ = new fs::path(test_dir() / "whole.mp4");
        recgen::RecordingOptions o;
        o.seconds = 2;
        recgen::write_recording(whole_->string(), o);
    }
    static void TearDownTestSuite() { delete whole_; }
    static fs::path *whole_;
};
fs::path *PowerCut::whole_ = nullptr;

TEST_F(PowerCut, KeepsTheWrittenBytesWithTheMediaSizeUnwritten) {
    const std::vector<uint8_t> whole = read_file(whole_->string());
    struct Case {
        const char *label;
        // Given either as a byte count with a share of -1, or as a share of the media data with a
        // byte count of 0.
        recgen::CutPoint at;
    };
    const Case cases[] = {
        {"in the media data's header", {44, -1}},    {"right after the media data's header", {48, -1}},
        {"a third of the media data", {0, 1.0 / 3}}, {"an odd byte", {whole.size() / 2 + 1, -1}},
        {"at the media data's end", {0, 1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::path cut = test_dir() / "cut.mp4";
        recgen::CutResult r = recgen::cut_recording(whole_->string(), cut.string(), c.at);
        std::vector<uint8_t> bytes = read_file(cut.string());
        ASSERT_EQ(bytes.size(), r.size);
        // The cut may not reach past the media data, or it would hold bytes that are written only
        // on finishing.
        ASSERT_LE(r.size, r.mdat_end);
        auto boxes = top_boxes(bytes);
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "ftyp");
        for (const auto &[type, size] : boxes)
            EXPECT_NE(type, "moov");
        // By the labels the media header takes bytes 40 to 47. A 44-byte cut therefore holds the
        // size field but not the type, and top_boxes cannot list the box; a 48-byte cut holds
        // both.
        if (bytes.size() >= r.mdat_start + 8) {
            EXPECT_EQ(boxes.back().first, "mdat");
            EXPECT_EQ(boxes.back().second, 0u) << "the size is written only when the recording is finished";
        }
        // Everything but the size field is the finished recording's.
        std::vector<uint8_t> expected(whole.begin(), whole.begin() + long(r.size));
        // The field is zeroed only when all four of its bytes are within the cut, which also keeps
        // the fill inside the vector.
        if (r.size >= r.mdat_start + 4)
            std::fill_n(expected.begin() + long(r.mdat_start), 4, 0);
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(PowerCut, ShareOfTheMediaDataCountsFromItsPayload) {
    fs::path cut = test_dir() / "half.mp4";
    recgen::CutResult r = recgen::cut_recording(whole_->string(), cut.string(), {0, 0.5});
    // The 8 header bytes do not count towards the share.
    uint64_t payload = r.mdat_start + 8;
    // One byte of tolerance covers rounding: half of a 1001-byte payload is 500.5.
    EXPECT_NEAR(double(r.size - payload), double(r.mdat_end - payload) / 2, 1.0);
}

} // namespace
