// Small ring of decoded pictures from a player's video decoding thread (the
// only writer) to its refresh on the engine thread (the only reader). Eight
// slots, but the writer never queues more than six: the two spare slots let
// the reader step back and show the last picture again. Six pictures (200 ms
// at 30 fps; 18 MiB of 1080p) absorb a costly picture: the first key frame of
// a trip's next recording takes two to three times a usual one, and with
// two queued it reached the screen late in every channel.
#pragma once

#include "sdl_sync.h"

#include <atomic>
#include <cstdint>

struct AVFrame;
struct SDL_mutex;
struct SDL_cond;

namespace dashview {

class PacketQueue;

struct PictureSlot {
    double pts = 0;           // seconds, already stretched by speed_factor
    int64_t pos = -1;         // byte position of its packet, -1 when unknown
    int skip = 0;             // 1 = discard without showing
    AVFrame *frame = nullptr; // owned by the queue
    int width = 0;
    int height = 0;
    int sar_num = 0;
    int sar_den = 1;
    int allocated = 0;
    int reallocate = 0;
    double speed_factor = 1.0;  // in force when the picture was queued
    uint64_t serial = 0;        // tells a new picture in the same frame apart
    int seek_generation = 0;    // the seek its packets were read after
    bool last_of_input = false; // lands a seek whose target lies past the end
};

class PictureQueue {
public:
    static constexpr int kSlotCount = 8;
    // The writer waits while this many pictures are queued.
    static constexpr int kMaxQueued = 6;

    // Throws std::bad_alloc when the SDL mutex or condition cannot be created.
    PictureQueue();
    ~PictureQueue(); // frees the slots' frames
    PictureQueue(const PictureQueue &) = delete;
    PictureQueue &operator=(const PictureQueue &) = delete;

    // Holds the queue's lock: the slots' allocated flags, the count and the
    // player's video clock are changed under it.
    class Guard {
    public:
        explicit Guard(PictureQueue &q);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        friend class PictureQueue;
        PictureQueue &q_;
    };

    // Waits on the queue's condition until done() holds; the guard must be
    // held. done() is evaluated under the lock.
    template <class Done> void wait_until(Guard &g, Done done) {
        while (!done())
            wait_locked(g);
    }
    // Wakes the writer, e.g. after the video packet queue was aborted.
    void signal();

    // Read without the lock by the reader to see whether anything is queued.
    int count() const { return count_.load(std::memory_order_relaxed); }
    int read_index() const { return read_index_; }
    int write_index() const { return write_index_; }
    PictureSlot &slot(int index) { return slots_[index]; }
    PictureSlot &read_slot() { return slots_[read_index_]; }
    // The slot after the one being read: the next queued picture, if any.
    PictureSlot &peek_next_slot() { return slots_[(read_index_ + 1) % kSlotCount]; }
    PictureSlot &write_slot() { return slots_[write_index_]; }

    // Reader: consumes the picture at the read index. Requires count() > 0.
    void next();
    // Reader: steps back to the picture shown last, when it is still held and
    // not marked skip, so that it can be shown again.
    void previous();

    // Writer: waits while kMaxQueued pictures are queued. False when the video
    // packet queue was aborted (the waiter needs signal() to notice).
    bool wait_for_room(const PacketQueue &video_queue);
    // Writer: queues the picture just written into write_slot().
    void push();
    // Writer, on a flush marker: marks every slot skip and waits until the
    // reader has consumed them all (or the video packet queue is aborted), so
    // no picture from before a seek is shown after it.
    void skip_all_and_drain(const PacketQueue &video_queue);

    // Engine thread: replaces the slot's frame with a new empty one. False
    // when no frame could be allocated (the slot then has none).
    bool renew_frame(int index);
    // Engine thread: the slot's frame is ready; wakes the waiting writer.
    void mark_allocated(int index);

private:
    void wait_locked(Guard &g);

    PictureSlot slots_[kSlotCount];
    std::atomic<int> count_{0};
    int read_index_ = 0;  // reader's own
    int write_index_ = 0; // writer's own
    SdlSync sync_;
    SDL_mutex *const mutex_ = sync_.mutex();
    SDL_cond *const cond_ = sync_.cond();
};

} // namespace dashview
