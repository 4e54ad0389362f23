// Readers the tests judge generated files with: the telemetry block parser
// and the 'stco' walk follow the dashcam's format, not the generator's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recgen_test {

struct Acc {
    int32_t seconds, micros;
    float x, y, z;
};

struct Gps {
    int32_t seconds, micros;
    char status;
    double latitude, longitude;
    int32_t aux;
    float speed;
    float heading;
};

struct Block {
    int udt = 0;
    std::vector<Acc> acc;
    std::vector<Gps> gps;
    size_t parsed = 0;     // bytes up to the first unknown tag
    bool rest_zero = true; // every byte after that is zero
};

Block parse_block(const uint8_t *data, size_t size);

// Chunk offsets of the third track, walking boxes from the file's start.
// Empty when the file has no such table.
std::vector<uint32_t> third_track_chunk_offsets(const std::string &path);

std::vector<uint8_t> read_file(const std::string &path);

// A folder of this test process, removed when the tests end.
std::filesystem::path test_dir();

} // namespace recgen_test
