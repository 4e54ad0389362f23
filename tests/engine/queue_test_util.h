// Helpers shared by the queue tests: packets with a recognisable payload and
// a thread whose blocking call can be observed without timing assertions.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <utility>

namespace dashview::testing {

struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

inline PacketPtr blank_packet() {
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

// A refcounted packet of `size` bytes, every byte `tag`.
inline PacketPtr tagged_packet(int size, uint8_t tag) {
    PacketPtr p = blank_packet();
    if (av_new_packet(p.get(), size) < 0)
        throw std::bad_alloc();
    std::memset(p->data, tag, size);
    return p;
}

inline bool has_tag(const AVPacket *p, int size, uint8_t tag) {
    if (p->size != size || !p->data)
        return false;
    for (int i = 0; i < size; ++i)
        if (p->data[i] != tag)
            return false;
    return true;
}

// Generous bound so that a missing wake-up fails instead of hanging.
inline constexpr auto kHangLimit = std::chrono::seconds(30);

// Runs `call` on its own thread; `started()` returns once the thread is about
// to make the call, so a check that the call has not returned is meaningful.
template <class R> class BlockingCall {
public:
    template <class F> explicit BlockingCall(F call) {
        std::promise<void> started;
        started_ = started.get_future();
        result_ = std::async(std::launch::async, [call = std::move(call), p = std::move(started)]() mutable {
            p.set_value();
            return call();
        });
        started_.wait();
    }
    bool returned() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Fails the test (and reports false) when the call does not return.
    bool wait() { return result_.wait_for(kHangLimit) == std::future_status::ready; }
    R get() { return result_.get(); }

private:
    std::future<void> started_;
    std::future<R> result_;
};

} // namespace dashview::testing
