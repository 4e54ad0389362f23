// The flush packet that a player puts into its packet queues after a seek.
// It is recognised by its data pointer (the text "FLUSH"), so it can never be
// mistaken for a real packet nor for the empty end-of-input packet (no data,
// size 0) that drains the decoders.
#pragma once

struct AVPacket;

namespace dashview {

class FlushMarker {
public:
    // Throws std::bad_alloc when the packet cannot be allocated.
    FlushMarker();
    ~FlushMarker();
    FlushMarker(const FlushMarker &) = delete;
    FlushMarker &operator=(const FlushMarker &) = delete;

    // The queues copy this packet's fields but never take a reference to it
    // nor free it.
    AVPacket *packet() const { return pkt_; }

    // True for the marker itself and for any copy of it handed out by a queue.
    static bool is(const AVPacket *pkt);

private:
    AVPacket *pkt_;
};

} // namespace dashview
