// A tiny writer of MP4 boxes and telemetry records for building recordings
// in tests: ftyp, mdat with blocks between fake video samples, then a moov
// whose tracks each list their chunks in an 'stco'.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

void PutBe32(Bytes &out, uint32_t value);
void PutLe32(Bytes &out, uint32_t value);
void Append(Bytes &out, const Bytes &more);

// A box whose size field is right, or the given one.
Bytes Box(const std::string &type, const Bytes &payload);
Bytes BoxSized(uint32_t size, const std::string &type, const Bytes &payload);

Bytes Udt();
Bytes Acc(int32_t seconds, int32_t micros, std::array<float, 6> values);
Bytes Gps(int32_t seconds, int32_t micros, char status, double latitude, double longitude, int32_t auxInt, float speed,
          float auxFloat);
Bytes Block(const std::vector<Bytes> &records);

struct Layout {
    // Top-level boxes written between 'ftyp' and 'mdat' (each empty).
    std::vector<std::string> extraTopLevel;
    int tracks = 3;
    std::string offsetTable = "stco";
    // Written as the telemetry 'stco' entry-count field; -1 = the true count.
    int64_t declaredCount = -1;
    // Boxes put in the 'stbl' of the third track before its offset table.
    Bytes extraInThirdStbl;
    bool thirdTrackHasTable = true;
    // Bytes of fake video after each block; not a tag, so it ends the block.
    size_t fillerAfterBlock = 64;
};

struct Recording {
    Bytes bytes;
    std::vector<uint32_t> blockOffsets; // where each block was written
    size_t moovOffset = 0;
    size_t tableOffset = 0; // the third track's offset table box, if any
};

Recording Build(const std::vector<Bytes> &blocks, const Layout &layout = {});

// Offset of the first box of the given type at or after from (a byte search,
// good enough for the fixtures this file writes).
size_t Find(const Bytes &bytes, const std::string &type, size_t from = 0);

// A small recording with one "UDT", two "ACC" and one "GPS" per block.
Recording Typical(int blocks);

} // namespace fixture
