/*
 * Links packets into a list under one mutex and hands them out in order, the getter sleeping on
 * the condition while the list is empty. start(), put() and flush_and_mark() all add through
 * append_locked(), which refuses while the abort flag is set. That flag begins at 1, so start()
 * has to run before a put can succeed. The packet and byte counters are changed under the same
 * lock as the list.
 */
#include "packet_queue.h"

#include "flush_marker.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

#include <SDL.h>

#include <new>

namespace dashview {

struct PacketQueue::Node {
    AVPacket *pkt;
    Node *next;
};

namespace {

class Lock {
public:
    explicit Lock(SDL_mutex *m) : m_(m) { SDL_LockMutex(m_); }
    ~Lock() { SDL_UnlockMutex(m_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    SDL_mutex *m_;
};

} // namespace

PacketQueue::PacketQueue(const FlushMarker &marker) : marker_(marker) {}

PacketQueue::~PacketQueue() {
    flush();
}

void PacketQueue::start() {
    Lock lock(mutex_);
    abort_request_ = 0;
    append_locked(marker_.packet());
}

int PacketQueue::put(AVPacket *pkt) {
    const bool is_marker = FlushMarker::is(pkt);
    // Only a payload with data is copied: an empty end-of-input packet must
    // reach the decoder with no data, or the decoder would refuse it.
    if (!is_marker && !pkt->buf && pkt->data) {
        // Done before the lock is taken, so copying a large payload does not hold up the getter.
        if (av_packet_make_refcounted(pkt) < 0) {
            av_packet_unref(pkt);
            return -1;
        }
    }
    int ret;
    {
        Lock lock(mutex_);
        ret = append_locked(pkt);
    }
    if (ret < 0 && !is_marker)
        av_packet_unref(pkt);
    return ret;
}

int PacketQueue::append_locked(AVPacket *pkt) {
    if (abort_request_)
        return -1;
    auto *node = static_cast<Node *>(av_malloc(sizeof(Node)));
    if (!node)
        return -1;
    node->pkt = av_packet_alloc();
    if (!node->pkt) {
        av_free(node);
        return -1;
    }
    node->next = nullptr;
    // Read before the move below, which resets pkt. A packet of 1000 bytes adds 1080 to
    // byte_size_, the marker 80.
    const int size = pkt->size;
    if (FlushMarker::is(pkt)) {
        // A bare copy without buffer or side data: the queue owns nothing of it.
        node->pkt->data = pkt->data;
        node->pkt->size = 0;
    } else {
        av_packet_move_ref(node->pkt, pkt);
    }
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    packet_count_.fetch_add(1, std::memory_order_relaxed);
    byte_size_.fetch_add(size + kNodeOverhead, std::memory_order_relaxed);
    SDL_CondSignal(cond_);
    return 0;
}

int PacketQueue::get(AVPacket *pkt) {
    av_packet_unref(pkt);
    Lock lock(mutex_);
    for (;;) {
        // Tested ahead of the list, so an abort wins over packets still queued, and tested again
        // after every wake, which may be spurious.
        if (abort_request_)
            return -1;
        if (Node *node = first_) {
            first_ = node->next;
            // Without this the next append would link its node onto the one freed below.
            if (!first_)
                last_ = nullptr;
            packet_count_.fetch_sub(1, std::memory_order_relaxed);
            // Has to come before the move, which blanks node->pkt and its size; it takes off
            // exactly what append_locked() added.
            byte_size_.fetch_sub(node->pkt->size + kNodeOverhead, std::memory_order_relaxed);
            av_packet_move_ref(pkt, node->pkt);
            av_packet_free(&node->pkt);
            av_free(node);
            return 1;
        }
        SDL_CondWait(cond_, mutex_);
    }
}

void PacketQueue::flush_locked() {
    Node *node = first_;
    while (node) {
        Node *next = node->next;
        // The marker's copy has no buffer, so this never frees its text.
        av_packet_free(&node->pkt);
        av_free(node);
        node = next;
    }
    first_ = last_ = nullptr;
    packet_count_ = 0;
    byte_size_ = 0;
}

void PacketQueue::flush() {
    Lock lock(mutex_);
    flush_locked();
}

void PacketQueue::flush_and_mark() {
    Lock lock(mutex_);
    flush_locked();
    if (!abort_request_)
        append_locked(marker_.packet());
}

void PacketQueue::abort() {
    Lock lock(mutex_);
    abort_request_ = 1;
    SDL_CondBroadcast(cond_);
}

} // namespace dashview
