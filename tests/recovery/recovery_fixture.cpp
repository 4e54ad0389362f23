/*
 * Makes recordings with the generator, cuts them as a power loss would, and reads files back as
 * raw bytes or as the samples FFmpeg demuxes. A test typically makes a recording, reads its
 * packets, cuts it at a byte, runs the recovery on the cut file, and compares the packets of the
 * result with what WholeBefore keeps of the original. The tests' files go under TestDir, one
 * folder shared by the whole process.
 */
#include "recovery_fixture.h"

#include "power_cut.hpp"
#include "recording.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace recovery_test {

std::vector<Packet> ReadPackets(const std::string &path) {
    std::vector<Packet> out;
    AVFormatContext *format = nullptr;
    int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    EXPECT_GE(rc, 0) << "FFmpeg cannot open " << path;
    if (rc < 0)
        return out;
    AVPacket *packet = av_packet_alloc();
    while ((rc = av_read_frame(format, packet)) >= 0) {
        // The bytes are copied because av_packet_unref below gives the buffer back.
        out.push_back({packet->stream_index, packet->pos, packet->pts, packet->dts,
                       std::vector<uint8_t>(packet->data, packet->data + packet->size)});
        av_packet_unref(packet);
    }
    // The loop ends on an error as well as at the end; without this check a read error would pass
    // for a shorter recording.
    EXPECT_EQ(rc, AVERROR_EOF) << "FFmpeg stops reading " << path << " early";
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

// A sample that ends exactly at the cut is whole: 50 bytes at position 100 are kept for a cut at
// 150 and dropped for one at 149.
std::vector<Packet> WholeBefore(const std::vector<Packet> &whole, uint64_t cut) {
    std::vector<Packet> out;
    for (const Packet &p : whole)
        if (uint64_t(p.pos) + p.data.size() <= cut)
            out.push_back(p);
    return out;
}

void MakeRecording(const std::string &path, int seconds, int width, int height, uint32_t seed, int channel) {
    recgen::RecordingOptions o;
    o.channel = channel;
    o.seconds = seconds;
    o.width = width;
    o.height = height;
    o.seed = seed;
    // The seed also moves the start by a minute per step, so recordings with different seeds
    // differ in their time stamps too.
    o.start = 1715934600 + seed * 60;
    recgen::write_recording(path, o);
}

void CutAt(const std::string &whole, const std::string &cut, uint64_t at) {
    // The share of -1 leaves the choice of the cut to the byte position.
    recgen::cut_recording(whole, cut, {at, -1});
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::filesystem::path TestDir() {
    // Being static, it is destroyed at normal process exit, which removes the folder. The process
    // id keeps test programs running side by side apart.
    static struct Dir {
        std::filesystem::path path;
        Dir() {
            path = std::filesystem::temp_directory_path() / ("recovery_test." + std::to_string(getpid()));
            std::filesystem::create_directories(path);
        }
        ~Dir() { std::filesystem::remove_all(path); }
    } dir;
    return dir.path;
}

} // namespace recovery_test
