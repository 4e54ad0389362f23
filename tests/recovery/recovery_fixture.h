// Generated recordings, cut and damaged, and their samples as FFmpeg demuxes
// them, for judging a recovered file against the recording it came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recovery_test {

struct Packet {
    int stream;
    int64_t pos, pts, dts;
    std::vector<uint8_t> data;
};

// Every packet in file order; fails the test when FFmpeg cannot open the file.
std::vector<Packet> ReadPackets(const std::string &path);

// The packets of `whole` that lie entirely before byte `cut`.
std::vector<Packet> WholeBefore(const std::vector<Packet> &whole, uint64_t cut);

// One channel file made by the generator (30 fps).
void MakeRecording(const std::string &path, int seconds, int width, int height, uint32_t seed, int channel = 1);

// What a power cut at byte `at` of `whole` leaves.
void CutAt(const std::string &whole, const std::string &cut, uint64_t at);

std::vector<uint8_t> ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// A folder of this test process, removed when the tests end.
std::filesystem::path TestDir();

} // namespace recovery_test
