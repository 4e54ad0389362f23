// Extraction of whole recordings: the walk to the third track's chunk
// offsets, the blocks read there, and damaged recordings.
#include "mp4_fixture.h"
#include "test_file_ops.h"
#include "telemetry.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fixture;
using dashview::CTextData;
using dashview::ExtractTelemetry;

namespace {

constexpr const char *kPath = "/rec/20261215_101500_NF_C1.mp4";

// Replaces whatever an earlier call left in the memory files, so the faults apply to this
// extraction alone. The handle check sits here so that failing extractions must close the
// recording as well, not just the good ones.
int extract(const Bytes &bytes, CTextData &data, testops::Faults faults = {}) {
    testops::ResetMemory(faults);
    testops::PutFile(kPath, bytes);
    int result = ExtractTelemetry(testops::MemoryOps(), kPath, data);
    EXPECT_EQ(testops::OpenMemoryHandles(), 0) << "the recording was left open";
    return result;
}

// n counts from 0 over the whole extraction, header reads included, so a test has to add those to
// reach a given block.
testops::Faults fail_read(int n) {
    testops::Faults f;
    f.failReadNumber = n;
    return f;
}

testops::Faults fail_seek(int n) {
    testops::Faults f;
    f.failSeekNumber = n;
    return f;
}

testops::Faults short_reads(unsigned most) {
    testops::Faults f;
    f.maxRead = most;
    return f;
}

// PutBe32 appends, so the four bytes are made in a vector of their own and then copied over the
// old ones. The size of the recording stays the same, and at + 4 must not exceed it.
void set_be32(Bytes &bytes, size_t at, uint32_t value) {
    Bytes v;
    PutBe32(v, value);
    std::copy(v.begin(), v.end(), bytes.begin() + long(at));
}

TEST(ExtractTelemetry, ReadsEveryBlockInTableOrder) {
    Recording rec = Typical(6);
    CTextData data;
    EXPECT_GE(extract(rec.bytes, data), 0);

    ASSERT_EQ(data.accSamples.size(), 12u);
    ASSERT_EQ(data.gpsFixes.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Each block holds two ACC records and one GPS record. Block i = 2 therefore gives samples
        // 4 and 5, stamped 2000 and 2500 ms, and fix 2 at 2000 ms.
        const auto &first = data.accSamples[size_t(2 * i)];
        const auto &second = data.accSamples[size_t(2 * i + 1)];
        EXPECT_EQ(first.accX, 0.01f * i);
        EXPECT_EQ(first.accExtra3, 0.125f);
        EXPECT_EQ(first.timeMs, 1000 * i);
        EXPECT_EQ(second.accZ, 0.98f);
        EXPECT_EQ(second.timeMs, 1000 * i + 500);
        const auto &fix = data.gpsFixes[size_t(i)];
        // Of the six fixes only the one at i = 3 is 'V'. Extraction keeps it in the list like the
        // others; leaving it out is up to the code that shows the speed.
        EXPECT_EQ(fix.status, i % 4 == 3 ? 'V' : 'A');
        EXPECT_EQ(fix.latitude, 37.5665 + 0.0001 * i);
        EXPECT_EQ(fix.longitude, 126.978 + 0.0002 * i);
        EXPECT_EQ(fix.auxInt, i);
        EXPECT_EQ(fix.speed, 42.5f + i);
        EXPECT_EQ(fix.timeMs, 1000 * i);
    }
}

TEST(ExtractTelemetry, FollowsTheTableNotTheFileOrder) {
    Recording rec = Build({Block({Acc(10, 0, {1})}), Block({Acc(11, 0, {2})}), Block({Acc(12, 0, {3})})});
    // The entries start 16 bytes into the box: 8 of header, 4 of version and flags, 4 of entry
    // count. Writing the block offsets backwards makes entry 0 point at the last block, so accX
    // must come out as 3, 2, 1.
    for (size_t i = 0; i < 3; ++i)
        set_be32(rec.bytes, rec.tableOffset + 16 + 4 * i, rec.blockOffsets[2 - i]);
    CTextData data;
    EXPECT_GE(extract(rec.bytes, data), 0);
    ASSERT_EQ(data.accSamples.size(), 3u);
    EXPECT_EQ(data.accSamples[0].accX, 3);
    EXPECT_EQ(data.accSamples[1].accX, 2);
    EXPECT_EQ(data.accSamples[2].accX, 1);
}

// Declared ahead because with() calls it. The default arguments belong here and cannot be repeated
// at the definition below.
Recording small(Layout layout = {}, int blocks = 2);

// The bytes of a two-block recording with its layout changed.
Bytes with(const std::function<void(Layout &)> &change) {
    Layout l;
    change(l);
    return small(l).bytes;
}

// Every block carries one ACC and one GPS record, so n blocks read once each give n of both. The
// expected counts in the tables below rest on this.
Recording small(Layout layout, int blocks) {
    std::vector<Bytes> all;
    for (int i = 0; i < blocks; ++i)
        all.push_back(Block({Udt(), Acc(i, 0, {}), Gps(i, 0, 'A', 1, 2, 3, 4, 5)}));
    return Build(all, layout);
}

// Recordings that are unusual but whole: every record is read.
struct GoodCase {
    const char *name;
    // A function rather than the bytes themselves, so that a recording is built when its test runs
    // and not while the cases are being registered.
    std::function<Bytes()> build;
    size_t acc, gps;
};

class ExtractGood : public testing::TestWithParam<GoodCase> {};

TEST_P(ExtractGood, YieldsTheRecords) {
    CTextData data;
    EXPECT_GE(extract(GetParam().build(), data), 0);
    EXPECT_EQ(data.accSamples.size(), GetParam().acc);
    EXPECT_EQ(data.gpsFixes.size(), GetParam().gps);
}

// Most cases expect 2 and 2, one record of each kind per block. With blocks back to back it is 3
// and 3: a block takes 7 + 35 + 40 = 82 bytes, so the 256-byte read at the first covers both, and
// the read at the second parses that one again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractGood,
    testing::Values(
        // ftyp, free, mdat, free before moov: four boxes, the most allowed.
        GoodCase{"FourBoxesBeforeMoov", [] { return with([](Layout &l) {
                                                 l.extraTopLevel = {"free", "free"};
                                             }); }, 2,
                 2},
        GoodCase{"FourTracks", [] { return with([](Layout &l) { l.tracks = 4; }); }, 2, 2},
        // The entry count comes from the box size, not the count field.
        GoodCase{"CountFieldZero", [] { return with([](Layout &l) { l.declaredCount = 0; }); }, 2, 2},
        GoodCase{"CountFieldHuge", [] { return with([](Layout &l) { l.declaredCount = 0xFFFFFFFF; }); }, 2, 2},
        GoodCase{"UnknownLowercaseBoxSkipped",
                 [] { return with([](Layout &l) { l.extraInThirdStbl = Box("sgpd", Bytes(9, 7)); }); }, 2, 2},
        GoodCase{"EmptyTable", [] { return small({}, 0).bytes; }, 0, 0},
        // The block size is not known to the reader: a 256-byte read that
        // runs into the next block parses it too.
        GoodCase{"BlocksBackToBack", [] { return with([](Layout &l) { l.fillerAfterBlock = 0; }); }, 3, 3},
        GoodCase{"ShortBlockAtTheEndOfTheFile",
                 [] {
                     Recording r = small({}, 1);
                     // The only entry is pointed at the present end of the file, where the next
                     // line then adds 70 bytes. The read gets just those instead of 256, which is
                     // enough for both ACC records. The block built at first is no longer referred
                     // to, so its GPS record does not show up and the count is 0.
                     set_be32(r.bytes, r.tableOffset + 16, uint32_t(r.bytes.size()));
                     Append(r.bytes, Block({Acc(1, 0, {}), Acc(2, 0, {})}));
                     return r.bytes;
                 },
                 2, 0},
        GoodCase{"OffsetBeyondTheEndReadsNothing",
                 [] {
                     Recording r = small({}, 2);
                     // A read that starts past the end is not an error: the first entry yields
                     // nothing and the walk goes on to the second, hence one record of each kind.
                     set_be32(r.bytes, r.tableOffset + 16, 0xFFFFFFF0);
                     return r.bytes;
                 },
                 1, 1}),
    [](const testing::TestParamInfo<GoodCase> &info) { return std::string(info.param.name); });

// Damaged recordings: a negative result and no records, never a crash.
struct BadCase {
    const char *name;
    std::function<Bytes()> build;
};

class ExtractDamaged : public testing::TestWithParam<BadCase> {};

TEST_P(ExtractDamaged, FailsWithoutRecords) {
    CTextData data;
    EXPECT_LT(extract(GetParam().build(), data), 0);
    EXPECT_TRUE(data.accSamples.empty());
    EXPECT_TRUE(data.gpsFixes.empty());
}

Bytes typical() {
    return Typical(3).bytes;
}

// The typical recording with the box at `box` (found by type) changed.
Bytes patched(const char *type, size_t field, uint32_t value, int nth = 1) {
    Recording r = Typical(3);
    // Starting one byte before 'moov' lets the first search, at + 1, begin exactly on it, so equal
    // bytes in the boxes ahead cannot match. Each further round looks past the last hit, which
    // makes nth count from 1. 'ftyp' lies before that point and is taken as offset 0.
    size_t at = r.moovOffset - 1;
    if (std::string(type) == "ftyp")
        at = 0;
    else
        for (int i = 0; i < nth; ++i)
            at = Find(r.bytes, type, at + 1);
    set_be32(r.bytes, at + field, value);
    return r.bytes;
}

Bytes retyped(size_t at, const char *type) {
    Bytes b = typical();
    // The type follows the 4-byte size, hence + 4. The size stays valid, so only the type can make
    // the reader refuse the box.
    std::copy(type, type + 4, b.begin() + long(at) + 4);
    return b;
}

// Sizes 0 and 1 have special meanings in MP4 (up to the end of the file, and a 64-bit size that
// follows). The reader supports neither, so both are listed as damage next to sizes below the
// 8-byte header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractDamaged,
    testing::Values(BadCase{"EmptyFile", [] { return Bytes{}; }},
                    BadCase{"HeaderCutShort",
                            [] {
                                Bytes b = typical();
                                // One byte less than a box header.
                                b.resize(7);
                                return b;
                            }},
                    BadCase{"NoMoov",
                            [] {
                                Recording r = Typical(3);
                                // Leaves the boxes before 'moov' whole, so the walk reaches the
                                // end of the file without having found it.
                                r.bytes.resize(r.moovOffset);
                                return r.bytes;
                            }},
                    BadCase{"MoovCutShort",
                            [] {
                                Recording r = Typical(3);
                                // The size field of 'moov' still claims the ten bytes that are
                                // gone.
                                r.bytes.resize(r.bytes.size() - 10);
                                return r.bytes;
                            }},
                    BadCase{"FiveBoxesBeforeMoov",
                            [] { return with([](Layout &l) {
                                     // Three extra boxes besides 'ftyp' and 'mdat' make five, one
                                     // more than the four allowed.
                                     l.extraTopLevel = {"free", "skip", "wide"};
                                 }); }},
                    BadCase{"TopLevelTypeUppercase", [] { return retyped(0, "FTYP"); }},
                    BadCase{"TopLevelTypeWithDigit", [] { return retyped(0, "ftp4"); }},
                    BadCase{"TopLevelSizeZero", [] { return patched("ftyp", 0, 0); }},
                    BadCase{"TopLevelSizeBelowHeader", [] { return patched("ftyp", 0, 7); }},
                    BadCase{"TopLevelSizeOne", [] { return patched("ftyp", 0, 1); }},
                    // A size claiming 4 GiB must not make the reader allocate it.
                    BadCase{"MoovSizeHuge", [] { return patched("moov", 0, 0xFFFFFFFF); }},
                    BadCase{"MoovSizeBeyondTheFile", [] { return patched("moov", 0, 200u << 20); }},
                    BadCase{"MoovSizeBelowHeader", [] { return patched("moov", 0, 4); }},
                    BadCase{"TwoTracks", [] { return with([](Layout &l) { l.tracks = 2; }); }},
                    BadCase{"Co64InsteadOfStco", [] { return with([](Layout &l) { l.offsetTable = "co64"; }); }},
                    BadCase{"ThirdTrackWithoutTable",
                            [] { return with([](Layout &l) { l.thirdTrackHasTable = false; }); }},
                    BadCase{"TypeWithDigitInsideMoov",
                            [] { return with([](Layout &l) { l.extraInThirdStbl = Box("x264", {}); }); }},
                    BadCase{"TrakRunsPastMoov", [] { return patched("trak", 0, 0x7FFFFFFF); }},
                    // Still inside 'moov', but past the 'stbl' that holds it.
                    BadCase{"StsdRunsPastItsStbl",
                            [] {
                                Recording r = Typical(3);
                                // The search starts shortly before the third track's offset table,
                                // since the earlier tracks may have an 'stsd' too.
                                size_t stsd = Find(r.bytes, "stsd", r.tableOffset - 40);
                                // 16 bytes of its own, 28 for the 'stco' with three entries (16 +
                                // 3 * 4), and 4 more to cross the end of the 'stbl'. Another
                                // number of blocks would need another sum.
                                set_be32(r.bytes, stsd, 16 + 28 + 4); // over the 'stco' and beyond
                                return r.bytes;
                            }},
                    BadCase{"BoxSizeZeroInsideMoov", [] { return patched("mvhd", 0, 0); }},
                    BadCase{"BoxSizeBelowHeaderInsideMoov", [] { return patched("mvhd", 0, 5); }},
                    BadCase{"StcoBelowItsFixedFields",
                            [] {
                                Recording r = small({}, 0);
                                // 12 bytes cannot hold version, flags and entry count.
                                set_be32(r.bytes, r.tableOffset, 12);
                                return r.bytes;
                            }}),
    [](const testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

TEST(ExtractTelemetry, UnopenablePathFails) {
    CTextData data;
    testops::ResetMemory();
    EXPECT_LT(ExtractTelemetry(testops::MemoryOps(), "/no/such.mp4", data), 0);
    EXPECT_LT(ExtractTelemetry(testops::PosixOps(), "/nonexistent/dir/x.mp4", data), 0);
}

// A failing seek or read on a block ends the extraction with a negative
// result; the blocks read before it stay.
struct FaultCase {
    const char *name;
    testops::Faults faults;
    size_t acc; // two per block read
};

class ExtractFaults : public testing::TestWithParam<FaultCase> {};

// Unlike a damaged structure, a fault while reading blocks gives a negative result and records
// together, so a caller cannot take a negative result to mean that data is empty.
TEST_P(ExtractFaults, KeepsTheBlocksReadBefore) {
    CTextData data;
    // Four steps come before the first block, so number 4 + 2 hits the third one. Two blocks with
    // two ACC records each have been stored by then, which gives the 4 in the table.
    EXPECT_LT(extract(Typical(5).bytes, data, GetParam().faults), 0);
    EXPECT_EQ(data.accSamples.size(), GetParam().acc);
}

// Seeks: 0 = start, 1..3 = ftyp, mdat, moov headers, then one per block.
// Reads: 0..2 = headers, 3 = the moov payload, then one per block.
INSTANTIATE_TEST_SUITE_P(Cases, ExtractFaults,
                         testing::Values(FaultCase{"FirstSeek", fail_seek(0), 0},
                                         FaultCase{"HeaderRead", fail_read(1), 0},
                                         FaultCase{"MoovRead", fail_read(3), 0},
                                         FaultCase{"ThirdBlockSeek", fail_seek(4 + 2), 4},
                                         FaultCase{"ThirdBlockRead", fail_read(4 + 2), 4}),
                         [](const testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// Reads may move fewer bytes than asked (as the card's may); the result is
// the same as with whole reads.
TEST(ExtractTelemetry, ShortReadsGiveTheSameRecords) {
    Recording rec = Typical(4);
    CTextData whole, piecemeal;
    EXPECT_GE(extract(rec.bytes, whole), 0);
    // Five bytes is less than a box header, so even those 8 bytes take two reads, 5 and then 3. A
    // reader that took a short read for the end of the file would fail at the first box.
    EXPECT_GE(extract(rec.bytes, piecemeal, short_reads(5)), 0);
    // The sizes must match before the loop, which indexes both lists by the count of one.
    ASSERT_EQ(piecemeal.accSamples.size(), whole.accSamples.size());
    ASSERT_EQ(piecemeal.gpsFixes.size(), whole.gpsFixes.size());
    for (size_t i = 0; i < whole.gpsFixes.size(); ++i)
        EXPECT_EQ(piecemeal.gpsFixes[i].latitude, whole.gpsFixes[i].latitude);
}

TEST(ExtractTelemetry, ThroughPosixFiles) {
    Recording rec = Typical(3);
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char path[] = "/tmp/telemetry_testXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, rec.bytes.data(), rec.bytes.size()), ssize_t(rec.bytes.size()));
    close(fd);
    CTextData data;
    // The log outlives a single extraction, so entries from earlier reads are dropped first.
    testops::PosixReadLog().clear();
    int result = ExtractTelemetry(testops::PosixOps(), path, data);
    // Removed before the checks, so that a failing one does not leave the file behind.
    unlink(path);
    EXPECT_GE(result, 0);
    EXPECT_EQ(data.accSamples.size(), 6u);
    EXPECT_EQ(data.gpsFixes.size(), 3u);
    // One 256-byte read at each block offset, last.
    const auto &log = testops::PosixReadLog();
    // Without three entries the unsigned log.size() - 3 below would wrap around and index far
    // outside the log.
    ASSERT_GE(log.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[log.size() - 3 + i].position, rec.blockOffsets[i]);
        EXPECT_EQ(log[log.size() - 3 + i].size, 256u);
    }
}

} // namespace
