// One camera's pictures for the mosaic, decoded and scaled to its place on a
// thread of its own, so the channels decode side by side with the encoder.
// A piece is decoded from the key frame at or before its in point; pictures
// before the in point and from the out point on are dropped. With sound,
// the piece's sound packets are handed over too, to be copied as they are.
#pragma once

#include "file_ops.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dashview::evidence {

struct FeedPiece {
    std::string path;   // empty: this channel has no file here, its place goes dark
    int64_t inMs = 0;   // in the recording's own time
    int64_t outMs = 0;  //
    int64_t clipUs = 0; // where the piece starts in the mosaic
};

// What the mosaic needs to know of a channel before it decodes.
struct ChannelShape {
    int width = 0, height = 0;
    AVRational fps{0, 1};
    std::shared_ptr<AVCodecParameters> sound; // null without sound
};

// Reads a channel file's header. Throws std::runtime_error naming the file.
ChannelShape ProbeChannel(const FileOps &ops, const std::string &path);

using FramePtr = std::shared_ptr<AVFrame>;
using PacketOwner = std::unique_ptr<AVPacket, void (*)(AVPacket *)>;

struct SoundPacket {
    PacketOwner packet; // timed in microseconds of the mosaic
};

class ChannelFeed {
public:
    // `soundLike`: copy the sound of files whose sound has these parameters;
    // null for none.
    ChannelFeed(const FileOps &ops, std::vector<FeedPiece> pieces, int width, int height, int64_t halfFrameUs,
                const AVCodecParameters *soundLike);
    ~ChannelFeed();
    ChannelFeed(const ChannelFeed &) = delete;
    ChannelFeed &operator=(const ChannelFeed &) = delete;

    // The picture shown at `atUs` of the mosaic: the last one that starts
    // within half a picture of it; null when none does (dark). Waits for the
    // decoder. Throws std::runtime_error with what the decoder met.
    FramePtr PictureAt(int64_t atUs);
    // The sound packets handed over so far that start before `beforeUs`.
    std::vector<SoundPacket> SoundBefore(int64_t beforeUs);
    // Waits for the decoder's end; the sound packets not yet taken.
    std::vector<SoundPacket> RestOfSound();
    // Why a piece's sound was left out, if it was.
    std::vector<std::string> Notes();

private:
    struct Item {
        int64_t atUs = 0;
        FramePtr picture;
    };
    void Run();
    bool Decode(const FeedPiece &piece); // false once stopped
    bool Push(Item item);

    const FileOps &ops_;
    std::vector<FeedPiece> pieces_;
    int width_, height_;
    int64_t halfFrameUs_;
    const AVCodecParameters *soundLike_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    std::deque<SoundPacket> sound_;
    std::vector<std::string> notes_;
    std::string error_;
    bool finished_ = false, stopping_ = false;
    FramePtr shown_;
    std::thread thread_;
};

} // namespace dashview::evidence
