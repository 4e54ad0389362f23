/*
 * Builds a recording's bytes in memory from the inside out: the record writers return byte
 * vectors, Block joins them, and Build lays the blocks in an mdat and then writes a moov that
 * points at them. A box takes its size from its finished payload, so inner boxes are made before
 * the ones that hold them. Box fields are written big-endian, record fields little-endian. Build
 * finally searches its own output with Find to report where the third track's table lies.
 */
#include "mp4_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fixture {

void PutBe32(Bytes &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void PutLe32(Bytes &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

static void put_float(Bytes &out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLe32(out, bits);
}

static void put_double(Bytes &out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Low word first, so the eight bytes form one little-endian 64-bit value.
    PutLe32(out, uint32_t(bits));
    PutLe32(out, uint32_t(bits >> 32));
}

void Append(Bytes &out, const Bytes &more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes BoxSized(uint32_t size, const std::string &type, const Bytes &payload) {
    // A type of any other length would move the payload away from byte 8 of the box.
    if (type.size() != 4)
        throw std::invalid_argument("box type " + type);
    Bytes out;
    PutBe32(out, size);
    out.insert(out.end(), type.begin(), type.end());
    Append(out, payload);
    return out;
}

Bytes Box(const std::string &type, const Bytes &payload) {
    // The size counts the 8 header bytes too, so an empty box has size 8.
    return BoxSized(uint32_t(8 + payload.size()), type, payload);
}

Bytes Udt() {
    return {'U', 'D', 'T', 1, 2, 3, 4};
}

static Bytes tag_and_time(const char *tag, int32_t seconds, int32_t micros) {
    Bytes out(tag, tag + 3);
    PutLe32(out, uint32_t(seconds));
    PutLe32(out, uint32_t(micros));
    return out;
}

Bytes Acc(int32_t seconds, int32_t micros, std::array<float, 6> values) {
    Bytes out = tag_and_time("ACC", seconds, micros);
    for (float v : values)
        put_float(out, v);
    return out;
}

// A 40-byte record: tag 3, time 8, status 1, position 16, then three fields of 4.
Bytes Gps(int32_t seconds, int32_t micros, char status, double latitude, double longitude, int32_t auxInt, float speed,
          float auxFloat) {
    Bytes out = tag_and_time("GPS", seconds, micros);
    out.push_back(uint8_t(status));
    put_double(out, latitude);
    put_double(out, longitude);
    PutLe32(out, uint32_t(auxInt));
    put_float(out, speed);
    put_float(out, auxFloat);
    return out;
}

Bytes Block(const std::vector<Bytes> &records) {
    Bytes out;
    for (const Bytes &r : records)
        Append(out, r);
    return out;
}

static Bytes offset_table(const std::string &type, const std::vector<uint32_t> &offsets, int64_t declared) {
    Bytes payload(4, 0); // version and flags
    // A declared count is written even when it disagrees with the list: 5 with two offsets gives a
    // count of 5 and two entries.
    PutBe32(payload, uint32_t(declared < 0 ? int64_t(offsets.size()) : declared));
    for (uint32_t o : offsets) {
        // A 'co64' entry is 64 bits wide; offsets here fit in 32, so the high half is zero.
        if (type == "co64")
            PutBe32(payload, 0);
        PutBe32(payload, o);
    }
    return Box(type, payload);
}

// An empty tableBox adds no bytes, which is how a track without an offset table is made.
static Bytes track(const Bytes &tableBox, const Bytes &extraInStbl) {
    Bytes stbl = Box("stsd", Bytes(8, 0));
    Append(stbl, extraInStbl);
    Append(stbl, tableBox);
    Bytes minf = Box("vmhd", Bytes(12, 0));
    Append(minf, Box("stbl", stbl));
    Bytes mdia = Box("mdhd", Bytes(24, 0));
    Append(mdia, Box("hdlr", Bytes(25, 0)));
    Append(mdia, Box("minf", minf));
    Bytes trak = Box("tkhd", Bytes(84, 0));
    Append(trak, Box("mdia", mdia));
    return Box("trak", trak);
}

Recording Build(const std::vector<Bytes> &blocks, const Layout &layout) {
    Recording rec;
    Bytes &out = rec.bytes;
    Append(out, Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0}));
    for (const std::string &type : layout.extraTopLevel)
        Append(out, Box(type, {}));
    // The mdat: a fake video sample, then each block followed by filler.
    Bytes mdat(16, 0xEE);
    const uint32_t videoOffset = uint32_t(out.size() + 8);
    for (const Bytes &block : blocks) {
        // Offsets count from the start of the file and are taken before the block is appended.
        // Without extra boxes the first block is at 16 (ftyp) + 8 (mdat header) + 16 (video) = 40.
        rec.blockOffsets.push_back(uint32_t(out.size() + 8 + mdat.size()));
        Append(mdat, block);
        mdat.insert(mdat.end(), layout.fillerAfterBlock, 0xEE);
    }
    Append(out, Box("mdat", mdat));

    Bytes moov = Box("mvhd", Bytes(100, 0));
    for (int t = 1; t <= layout.tracks; ++t) {
        // Only the third track lists the blocks; the others point at the fake video sample.
        if (t != 3) {
            Append(moov, track(offset_table("stco", {videoOffset}, -1), {}));
            continue;
        }
        Bytes table = layout.thirdTrackHasTable
                          ? offset_table(layout.offsetTable, rec.blockOffsets, layout.declaredCount)
                          : Bytes{};
        Append(moov, track(table, layout.extraInThirdStbl));
    }
    Append(moov, Box("udta", Bytes(12, 0)));
    rec.moovOffset = out.size();
    Append(out, Box("moov", moov));
    if (layout.tracks >= 3 && layout.thirdTrackHasTable) {
        size_t trak = rec.moovOffset;
        // Each search starts one byte past the last trak found, or it would find that one again.
        // Starting at the moov keeps the mdat's bytes out of it.
        for (int t = 0; t < 3; ++t)
            trak = Find(out, "trak", trak + 1);
        rec.tableOffset = Find(out, layout.offsetTable, trak);
    }
    return rec;
}

size_t Find(const Bytes &bytes, const std::string &type, size_t from) {
    // The type sits 4 bytes into a box, so 4 is added to the start and taken off the result.
    for (size_t i = from + 4; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, type.data(), 4) == 0)
            return i - 4;
    throw std::runtime_error("no box " + type);
}

Recording Typical(int blocks) {
    std::vector<Bytes> all;
    for (int i = 0; i < blocks; ++i) {
        const int32_t second = 1765793700 + i; // 2025-12-15 10:15:00 UTC on
        // Samples fall at 0 and 500 ms of each block's second; the fixes at i = 3, 7 and so on are
        // marked 'V'.
        all.push_back(Block(
            {Udt(), Acc(second, 0, {0.01f * i, -0.02f, 1.0f, 0.5f, 0.25f, 0.125f}),
             Acc(second, 500000, {0.03f, 0.04f, 0.98f, 0, 0, 0}),
             Gps(second, 0, i % 4 == 3 ? 'V' : 'A', 37.5665 + 0.0001 * i, 126.978 + 0.0002 * i, i, 42.5f + i, 1.5f)}));
    }
    return Build(all);
}

} // namespace fixture
