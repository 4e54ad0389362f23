// What a channel's read thread reads from: the channel's files of the trip,
// one after another, as one input on the trip's timeline. The first file
// (the player's own input, whose streams the decoders were opened for) stays
// open throughout; the file after the one being read is opened before the
// current one ends, so that its packets follow without a pause. Packets come
// out with the first file's stream indexes and time bases, shifted by their
// slot's start.
#pragma once

#include "trip_timeline.h"

#include <cstdint>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace dashview {

struct ChannelPlayer;

class TripInput {
public:
    // `p.input` is open and its streams chosen.
    TripInput(ChannelPlayer &p, const TripTimeline &timeline, int first_slot);
    ~TripInput();
    TripInput(const TripInput &) = delete;
    TripInput &operator=(const TripInput &) = delete;

    // The next packet of a chosen stream: 0, AVERROR_EOF after the trip's
    // last file, or another error (io_error() tells a failed read).
    int read(AVPacket *pkt);
    // As avformat_seek_file with stream -1, in trip time.
    int seek(int64_t min_us, int64_t target_us, int64_t max_us, int flags);
    // The errno of a failed read of the file being read, or 0.
    int io_error() const;
    int slot() const { return slot_; }

private:
    struct File {
        int slot = -1;
        AVFormatContext *ic = nullptr;
        AVIOContext *io = nullptr;
        int video = -1, audio = -1; // its streams that feed ours
        bool own = true;            // false for the player's own input
    };
    bool open_file(File &f, int slot);
    void close_file(File &f);
    // Moves on to the channel's next file; false when there is none.
    bool advance();
    // Makes `slot` the one being read (opening it as needed).
    bool switch_to(int slot);
    void open_next_if_due(const AVPacket &pkt);
    void to_timeline(AVPacket *pkt, int from_stream, int to_stream) const;
    void note_parameter_change(const File &f);

    ChannelPlayer &p_;
    const TripTimeline &timeline_;
    const int first_slot_;
    int slot_;
    File base_; // the player's own input
    File current_, next_;
    int gone_error_ = 0;     // a file of a card gone could not even be opened
    int next_tried_ = -1;    // the slot last opened ahead, even if it failed
    bool new_video_ = false; // the next video packet carries the file's parameters
    bool new_audio_ = false;
};

} // namespace dashview
