/*
 * Runs the ring with one index per side and a shared count: push() advances the writer's index and
 * raises the count, next() advances the reader's and lowers it. Only the count needs to be atomic,
 * since each index belongs to one thread. Both sides signal one condition, on which the writer
 * waits for room, for a drained ring or for an allocated slot.
 */
#include "picture_queue.h"

#include "packet_queue.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <SDL.h>

#include <new>

namespace dashview {

PictureQueue::Guard::Guard(PictureQueue &q) : q_(q) {
    SDL_LockMutex(q_.mutex_);
}

PictureQueue::Guard::~Guard() {
    SDL_UnlockMutex(q_.mutex_);
}

PictureQueue::PictureQueue() = default;

PictureQueue::~PictureQueue() {
    for (PictureSlot &s : slots_)
        av_frame_free(&s.frame);
}

void PictureQueue::wait_locked(Guard &g) {
    SDL_CondWait(cond_, g.q_.mutex_);
}

void PictureQueue::signal() {
    Guard g(*this);
    SDL_CondBroadcast(cond_);
}

void PictureQueue::next() {
    read_index_ = (read_index_ + 1) % kSlotCount;
    Guard g(*this);
    count_.fetch_sub(1, std::memory_order_relaxed);
    SDL_CondSignal(cond_);
}

void PictureQueue::previous() {
    // Adding kSlotCount - 1 steps back without a negative remainder: from index 0 it gives 7 % 8 =
    // 7.
    const int prev = (read_index_ + kSlotCount - 1) % kSlotCount;
    if (!slots_[prev].allocated || slots_[prev].skip)
        return;
    Guard g(*this);
    // Stay one short of the ring, so the writer's slot is never handed back.
    if (count_.load(std::memory_order_relaxed) < kSlotCount - 1) {
        read_index_ = prev;
        count_.fetch_add(1, std::memory_order_relaxed);
    }
    SDL_CondSignal(cond_);
}

bool PictureQueue::wait_for_room(const PacketQueue &video_queue) {
    Guard g(*this);
    // An abort does not signal this condition by itself, so the predicate is only looked at again
    // after signal() or a reader's step.
    wait_until(g, [&] { return count() < kMaxQueued || video_queue.aborted(); });
    return !video_queue.aborted();
}

void PictureQueue::push() {
    write_index_ = (write_index_ + 1) % kSlotCount;
    Guard g(*this);
    count_.fetch_add(1, std::memory_order_relaxed);
    SDL_CondSignal(cond_);
}

void PictureQueue::skip_all_and_drain(const PacketQueue &video_queue) {
    Guard g(*this);
    for (PictureSlot &s : slots_)
        s.skip = 1;
    // Returns only once the reader has called next() for each queued picture; the skip marks alone
    // do not lower the count.
    wait_until(g, [&] { return count() == 0 || video_queue.aborted(); });
}

bool PictureQueue::renew_frame(int index) {
    PictureSlot &s = slots_[index];
    av_frame_free(&s.frame);
    s.frame = av_frame_alloc();
    return s.frame != nullptr;
}

void PictureQueue::mark_allocated(int index) {
    Guard g(*this);
    slots_[index].allocated = 1;
    SDL_CondSignal(cond_);
}

} // namespace dashview
