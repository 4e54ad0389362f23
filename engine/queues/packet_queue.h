// FIFO of compressed packets from a player's demuxing thread to one of its
// decoders. One producer, one consumer; the demuxer may read the counters
// without the lock to decide whether to read on.
#pragma once

#include "sdl_sync.h"

#include <atomic>

struct AVPacket;
struct SDL_mutex;
struct SDL_cond;

namespace dashview {

class FlushMarker;

class PacketQueue {
public:
    // Bookkeeping cost charged per queued packet on top of its payload; the
    // demuxer's memory limit applies to the sum.
    static constexpr int kNodeOverhead = 80;

    // A new queue is stopped (aborted) until start(). `marker` is the owning
    // player's flush packet and must outlive the queue. Throws std::bad_alloc
    // when the SDL mutex or condition cannot be created.
    explicit PacketQueue(const FlushMarker &marker);
    ~PacketQueue();
    PacketQueue(const PacketQueue &) = delete;
    PacketQueue &operator=(const PacketQueue &) = delete;

    // Accepts puts again and queues the flush marker first, so the decoder
    // starts from a clean state.
    void start();

    // Takes over the packet's reference (pkt is left blank). A packet without a
    // buffer has its payload copied; the flush marker is queued as is. Returns
    // 0, or -1 when the queue is aborted or memory runs out; a real packet is
    // then freed, the marker never.
    int put(AVPacket *pkt);

    // Blocks until a packet is there (returns 1, the packet moved into `pkt`
    // after releasing what `pkt` held) or the queue is aborted (returns -1 at
    // once, also while packets are still queued).
    int get(AVPacket *pkt);

    // Drops every queued packet.
    void flush();

    // After a seek: drops every queued packet and, unless the queue is
    // aborted, queues the flush marker, all under one lock so the decoder sees
    // exactly one marker as the first packet after the seek.
    void flush_and_mark();

    // Refuses further puts and wakes a getter blocked in get().
    void abort();

    // Lock-free reads for the demuxer's read-ahead decision.
    int packet_count() const { return packet_count_.load(std::memory_order_relaxed); }
    int byte_size() const { return byte_size_.load(std::memory_order_relaxed); }
    bool aborted() const { return abort_request_.load(std::memory_order_relaxed) != 0; }

private:
    struct Node;

    int append_locked(AVPacket *pkt);
    void flush_locked();

    const FlushMarker &marker_;
    Node *first_ = nullptr;
    Node *last_ = nullptr;
    std::atomic<int> packet_count_{0};
    std::atomic<int> byte_size_{0};
    std::atomic<int> abort_request_{1};
    SdlSync sync_;
    SDL_mutex *const mutex_ = sync_.mutex();
    SDL_cond *const cond_ = sync_.cond();
};

} // namespace dashview
