/*
 * Makes the inputs of the export tests and reads the results back with FFmpeg and the shell.
 * MakeDrive writes recordings whose paths RecordingPath rebuilds from a key, and PackageOfCard
 * scans the same folder to turn a key and a range into a package request. PacketsOf tells streams
 * apart by their stored bytes and FrameNumbers by the numbers decoded from the pictures; both open
 * the file through Demuxer. ExportTest gives a test its scratch folder, which is removed together
 * with the fixture object.
 */
#include "export_fixture.h"

#include "drive.hpp"
#include "source_scan.h"
#include "trip_recordings.h"
#include "names.hpp"
#include "rgb_image.h"
#include "sha256_digest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace exporttest {
namespace {

struct Demuxer {
    AVFormatContext *format = nullptr;
    explicit Demuxer(const fs::path &file) {
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~Demuxer() { avformat_close_input(&format); }
    // Gives the first stream of that media type, or -1, which PacketsOf answers with an empty
    // list.
    int Stream(int type) const {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == type)
                return int(i);
        return -1;
    }
};

using PacketPtr = std::unique_ptr<AVPacket, void (*)(AVPacket *)>;
PacketPtr NewPacket() {
    return PacketPtr(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
}

} // namespace

// Starts lie `seconds` apart, so the recordings join without a gap: with 4 s each, the second
// starts at 08:30:04. The key is the first 18 characters of channel 1's name, such as
// 20240517_083000_NF, taken once because the channels share it.
std::vector<std::string> MakeDrive(const fs::path &folder, int count, int seconds, int channels, std::time_t start,
                                   const recgen::RecordingOptions &like) {
    fs::create_directories(folder / "DRIVING");
    std::vector<std::string> keys;
    for (int k = 0; k < count; ++k) {
        recgen::RecordingOptions o = like;
        o.seconds = seconds;
        o.start = start + std::time_t(k) * seconds;
        o.drive_time = recgen::Drive::seconds_at(o.start);
        for (int ch = 1; ch <= channels; ++ch) {
            o.channel = ch;
            const std::string name = recgen::recording_name(o.start, recgen::Folder::Driving, ch);
            recgen::write_recording((folder / "DRIVING" / name).string(), o);
            if (ch == 1)
                keys.push_back(name.substr(0, 18));
        }
    }
    return keys;
}

fs::path RecordingPath(const fs::path &folder, const std::string &key, int channel) {
    return folder / "DRIVING" / (key + "_C" + std::to_string(channel) + ".mp4");
}

// The digest covers a packet's bytes but not its time or place in the file, so packets copied into
// another file keep their digests. Times are converted from the stream's own units: 45000 at
// 1/90000 becomes 500 ms.
std::vector<PacketDigest> PacketsOf(const fs::path &file, int mediaType) {
    Demuxer d(file);
    const int stream = d.Stream(mediaType);
    std::vector<PacketDigest> packets;
    if (stream < 0)
        return packets;
    const AVRational tb = d.format->streams[stream]->time_base;
    PacketPtr packet = NewPacket();
    while (av_read_frame(d.format, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            dashview::backup::Sha256 digest;
            digest.Update(packet->data, size_t(packet->size));
            packets.push_back(
                {av_rescale_q(packet->pts, tb, {1, 1000}), bool(packet->flags & AV_PKT_FLAG_KEY), digest.FinishHex()});
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

std::vector<int64_t> FrameNumbers(const fs::path &file) {
    Demuxer d(file);
    const int stream = d.Stream(AVMEDIA_TYPE_VIDEO);
    const AVCodecParameters *par = d.format->streams[stream]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot decode " + file.string());
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    std::vector<int64_t> numbers;
    // One packet may release no picture or several, so this takes what the decoder has ready until
    // it reports none. An unreadable number becomes -1, which keeps one entry per picture.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            const displaytest::RgbImage img = displaytest::rgb_from_frame(frame.get());
            const auto info = displaytest::read_frame(img, {0, 0, img.width, img.height}, img.width, img.height);
            numbers.push_back(info ? info->frame : -1);
        }
    };
    PacketPtr packet = NewPacket();
    while (av_read_frame(d.format, packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(ctx.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended; without it, pictures still held
    // back for reordering would be missing from the list.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return numbers;
}

ExportTestFolder::ExportTestFolder() {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
    // holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "export-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    dir_ = pattern;
}

ExportTestFolder::~ExportTestFolder() {
    // With an error code a failed removal does not throw, which matters in a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Sorted because directory order is unspecified. The error code makes a missing folder look like
// an empty one.
std::vector<std::string> ExportTest::Entries(const fs::path &folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Shell(const std::string &command, int *status) {
    std::string out;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    // The output is read to its end before pclose, so the command is not cut off by a closed pipe.
    // If popen failed, the loop is skipped and raw stays -1, which becomes status -1.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int raw = pipe ? pclose(pipe) : -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// The scan covers the DRIVING folder that MakeDrive fills. The request stores the address of ops,
// so the caller's object must outlive it.
dashview::evidence::PackageRequest PackageOfCard(const fs::path &card, const dashview::FileOps &ops,
                                                 const std::string &key, int64_t fromMs, int64_t toMs,
                                                 const fs::path &folder) {
    std::vector<std::string> paths;
    dashview::ScanCopiedCardFolders(card.string(), {"DRIVING"}, paths);
    const dashview::evidence::TripOfName trip = dashview::evidence::FindTripOf(paths, ops, key);
    dashview::evidence::PackageRequest r;
    r.ops = &ops;
    r.trip = trip.recordings;
    r.named = trip.named;
    r.fromMs = fromMs;
    r.toMs = toMs;
    r.source = card.string();
    r.folder = folder.string();
    return r;
}

} // namespace exporttest
