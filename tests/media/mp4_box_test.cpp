// The box walker on the malformed headers the fuzz targets feed the readers
// above it: each reader decides what a damaged box means, so the walker must
// say exactly which damage it saw.
#include "mp4_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dashview::media {
namespace {

using Bytes = std::vector<uint8_t>;

void put_be(Bytes &out, uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A box with a 32-bit size field of `size` (its real size unless given).
Bytes box(const char *type, const Bytes &payload = {}, int64_t size = -1) {
    Bytes out;
    put_be(out, size < 0 ? 8 + payload.size() : uint64_t(size), 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A box with size field 1 and the 64-bit size `size` (its real size unless given).
Bytes large_box(const char *type, const Bytes &payload = {}, int64_t size = -1) {
    Bytes out;
    put_be(out, 1, 4);
    out.insert(out.end(), type, type + 4);
    put_be(out, size < 0 ? 16 + payload.size() : uint64_t(size), 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes first(Bytes data, size_t n) {
    data.resize(n);
    return data;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string type_of(const Box &b) {
    return std::string(b.type, sizeof b.type);
}

struct HeaderCase {
    const char *name;
    Bytes bytes;   // what is at hand, from the header on
    uint64_t room; // from the header to the end of its parent
    BoxStatus status;
    uint64_t size; // as described, also when damaged
    unsigned header;
    bool large;
    bool toEnd;
    const char *type; // "" while fewer than 8 bytes were there
};

class ReadHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ReadHeader, SaysWhatItSaw) {
    const HeaderCase &c = GetParam();
    // At an offset, so that a walker mixing up offset and room shows.
    const uint64_t at = 100;
    Box b;
    EXPECT_EQ(ReadBoxHeader(c.bytes.data(), c.bytes.size(), at, at + c.room, b), c.status);
    EXPECT_EQ(b.offset, at);
    EXPECT_EQ(b.size, c.size);
    EXPECT_EQ(b.header, c.header);
    EXPECT_EQ(b.large, c.large);
    EXPECT_EQ(b.toEnd, c.toEnd);
    if (*c.type) {
        EXPECT_EQ(type_of(b), c.type);
    }
}

constexpr uint64_t kFiveGiB = 5ull << 30;
constexpr int64_t kHuge = int64_t(1) << 62;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHeader,
    testing::Values(
        HeaderCase{"Whole", box("free", Bytes(8)), 64, BoxStatus::Ok, 16, 8, false, false, "free"},
        HeaderCase{"FillsItsParent", box("free", Bytes(8)), 16, BoxStatus::Ok, 16, 8, false, false, "free"},
        HeaderCase{"NothingLeft", {}, 0, BoxStatus::End, 0, 0, false, false, ""},
        HeaderCase{"HeaderCutByTheBytesAtHand", Bytes{0, 0, 0, 8, 'f', 'r', 'e'}, 64, BoxStatus::Truncated, 0, 0, false,
                   false, ""},
        HeaderCase{"HeaderCutByTheParent", box("free", Bytes(8)), 6, BoxStatus::Truncated, 0, 0, false, false, ""},
        HeaderCase{"SizeBelowTheHeader", box("free", {}, 7), 64, BoxStatus::TooSmall, 7, 8, false, false, "free"},
        HeaderCase{"SizeTwo", box("free", {}, 2), 64, BoxStatus::TooSmall, 2, 8, false, false, "free"},
        HeaderCase{"SizePastTheParent", box("free", Bytes(8), 17), 16, BoxStatus::PastParent, 17, 8, false, false,
                   "free"},
        HeaderCase{"SizeZeroRunsToTheParentsEnd", box("mdat", Bytes(8), 0), 40, BoxStatus::Ok, 40, 8, false, true,
                   "mdat"},
        HeaderCase{"LargeSize", large_box("mdat", Bytes(8)), 24, BoxStatus::Ok, 24, 16, true, false, "mdat"},
        // Beyond 32 bits: a reader that keeps only the low half sees 1 GiB.
        HeaderCase{"LargeSizeBeyondFourGiB", large_box("mdat", {}, kFiveGiB), kFiveGiB, BoxStatus::Ok, kFiveGiB, 16,
                   true, false, "mdat"},
        HeaderCase{"LargeSizeCutByTheBytesAtHand", first(large_box("mdat"), 12), 64, BoxStatus::Truncated, 1, 8, true,
                   false, "mdat"},
        HeaderCase{"LargeSizeCutByTheParent", large_box("mdat", Bytes(8)), 12, BoxStatus::Truncated, 1, 8, true, false,
                   "mdat"},
        HeaderCase{"LargeSizeBelowItsHeader", large_box("mdat", {}, 12), 64, BoxStatus::TooSmall, 12, 16, true, false,
                   "mdat"},
        HeaderCase{"LargeSizePastTheParent", large_box("mdat", {}, kHuge), 64, BoxStatus::PastParent, kHuge, 16, true,
                   false, "mdat"}),
    [](const testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// The boxes met one after the other, with the status the walk ended on.
std::string walk(const Bytes &data, uint64_t begin, uint64_t end) {
    ChildBoxes children(data.data(), begin, end);
    std::string seen;
    Box b;
    while (children.next(b))
        seen += type_of(b) + "@" + std::to_string(b.offset) + "+" + std::to_string(b.size) + " ";
    switch (children.status()) {
    case BoxStatus::End:
        return seen + "end";
    case BoxStatus::Truncated:
        return seen + "truncated";
    case BoxStatus::TooSmall:
        return seen + "too small";
    case BoxStatus::PastParent:
        return seen + "past parent";
    default:
        return seen + "?";
    }
}

struct WalkCase {
    const char *name;
    Bytes data;
    uint64_t begin, end;
    std::string seen;
};

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, MeetsTheBoxesThenStops) {
    const WalkCase &c = GetParam();
    EXPECT_EQ(walk(c.data, c.begin, c.end), c.seen);
}

const Bytes kTwoBoxes = join({box("ftyp", Bytes(4)), box("free")});

INSTANTIATE_TEST_SUITE_P(
    Cases, Walk,
    testing::Values(WalkCase{"Empty", {}, 0, 0, "end"},
                    WalkCase{"Siblings", kTwoBoxes, 0, 20, "ftyp@0+12 free@12+8 end"},
                    WalkCase{"TrailingBytesShortOfAHeader", join({kTwoBoxes, Bytes(5)}), 0, 25,
                             "ftyp@0+12 free@12+8 truncated"},
                    WalkCase{"DamagedBoxStopsTheWalk", join({box("ftyp", Bytes(4)), box("free", {}, 3), box("moov")}),
                             0, 28, "ftyp@0+12 too small"},
                    WalkCase{"LastBoxPastTheEnd", join({box("ftyp", Bytes(4)), box("mdat", Bytes(4), 4000)}), 0, 24,
                             "ftyp@0+12 past parent"},
                    WalkCase{"SizeZeroEndsTheWalk", join({box("ftyp", Bytes(4)), box("mdat", Bytes(20), 0)}), 0, 40,
                             "ftyp@0+12 mdat@12+28 end"},
                    WalkCase{"LargeBoxThenAnother", join({large_box("mdat", Bytes(4)), box("moov")}), 0, 28,
                             "mdat@0+20 moov@20+8 end"},
                    // Children of moov (at 0) with offsets from the start of the data.
                    WalkCase{"ChildrenOfABox", box("moov", kTwoBoxes), 8, 28, "ftyp@8+12 free@20+8 end"},
                    // A child's size 0 runs to its parent's end, not to the file's.
                    WalkCase{"SizeZeroInsideAParent", join({box("moov", box("udta", {}, 0)), box("free", Bytes(4))}), 8,
                             16, "udta@8+8 end"},
                    WalkCase{"ChildPastItsParentButInsideTheFile", join({box("moov", box("trak", {}, 20)), Bytes(20)}),
                             8, 16, "past parent"}),
    [](const testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// ftyp, then moov { mvhd, trak #1 { tkhd }, trak #2 { tkhd, mdia { mdhd } } }.
Bytes nested() {
    return join({box("ftyp", Bytes(4)),
                 box("moov", join({box("mvhd", Bytes(4)), box("trak", box("tkhd")),
                                   box("trak", join({box("tkhd"), box("mdia", box("mdhd", Bytes(2)))}))}))});
}

struct PathCase {
    const char *name;
    Bytes data;
    const char *path;
    bool found;
    uint64_t offset;
};

class Path : public testing::TestWithParam<PathCase> {};

TEST_P(Path, FindsTheFirstBoxAlongIt) {
    const PathCase &c = GetParam();
    Box b;
    ASSERT_EQ(FindBox(c.data.data(), 0, c.data.size(), c.path, b), c.found);
    if (c.found) {
        EXPECT_EQ(b.offset, c.offset);
    }
}

Bytes with_size_at(Bytes data, size_t at, uint32_t size) {
    for (int i = 0; i < 4; ++i)
        data[at + size_t(i)] = uint8_t(size >> (8 * (3 - i)));
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Path,
    testing::Values(
        PathCase{"TopLevel", nested(), "moov", true, 12}, PathCase{"FirstOfTwo", nested(), "moov/trak", true, 32},
        PathCase{"ThreeDeep", nested(), "moov/trak/tkhd", true, 40},
        // The first trak has no mdia, and the second is not searched.
        PathCase{"MissingInTheFirst", nested(), "moov/trak/mdia", false, 0},
        PathCase{"MissingStep", nested(), "moov/udta", false, 0},
        PathCase{"StepOfTheWrongLength", nested(), "moo", false, 0}, PathCase{"EmptyPath", nested(), "", false, 0},
        PathCase{"DamagedBoxBeforeIt", with_size_at(nested(), 20, 3), "moov/trak", false, 0},
        // The mvhd claims the trak's bytes as its own, past moov's end.
        PathCase{"BoxPastItsParentBeforeIt", with_size_at(nested(), 20, 4000), "moov/trak", false, 0},
        PathCase{"InsideALargeBox", join({box("ftyp"), large_box("moov", box("trak"))}), "moov/trak", true, 24}),
    [](const testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace dashview::media
