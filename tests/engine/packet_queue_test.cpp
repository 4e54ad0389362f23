#include "flush_marker.h"
#include "packet_queue.h"
#include "queue_test_util.h"

#include <gtest/gtest.h>

#include <ostream>

#include <thread>
#include <vector>

namespace dashview {
namespace {

using testing::blank_packet;
using testing::BlockingCall;
using testing::has_tag;
using testing::tagged_packet;

constexpr int kOverhead = PacketQueue::kNodeOverhead;

class PacketQueueTest : public ::testing::Test {
protected:
    FlushMarker marker;
    PacketQueue q{marker};
    testing::PacketPtr out = blank_packet();

    // Starts the queue and takes the leading flush marker off.
    void start_and_drain_marker() {
        q.start();
        ASSERT_EQ(q.get(out.get()), 1);
        ASSERT_TRUE(FlushMarker::is(out.get()));
    }
};

TEST_F(PacketQueueTest, NewQueueIsStoppedAndRefusesPuts) {
    EXPECT_TRUE(q.aborted());
    auto pkt = tagged_packet(32, 7);
    EXPECT_EQ(q.put(pkt.get()), -1);
    EXPECT_EQ(pkt->data, nullptr) << "a refused packet is freed";
    EXPECT_EQ(q.packet_count(), 0);
    EXPECT_EQ(q.byte_size(), 0);
    EXPECT_EQ(q.get(out.get()), -1);
}

TEST_F(PacketQueueTest, MarkerOnStoppedQueueIsDroppedButNotFreed) {
    EXPECT_EQ(q.put(marker.packet()), -1);
    EXPECT_TRUE(FlushMarker::is(marker.packet()));
    EXPECT_EQ(q.packet_count(), 0);
}

TEST_F(PacketQueueTest, StartQueuesTheMarkerFirst) {
    q.start();
    EXPECT_FALSE(q.aborted());
    EXPECT_EQ(q.packet_count(), 1);
    EXPECT_EQ(q.byte_size(), kOverhead);
    auto pkt = tagged_packet(10, 1);
    ASSERT_EQ(q.put(pkt.get()), 0);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_TRUE(FlushMarker::is(out.get()));
    EXPECT_EQ(out->size, 0);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_TRUE(has_tag(out.get(), 10, 1));
    EXPECT_TRUE(FlushMarker::is(marker.packet())) << "the queue leaves the marker alone";
}

TEST_F(PacketQueueTest, KeepsOrderAndAccountsPayloadPlusNodeOverhead) {
    start_and_drain_marker();
    const int sizes[] = {1, 100, 0, 4096, 7};
    int bytes = 0;
    uint8_t tag = 1;
    for (int size : sizes) {
        auto pkt = size ? tagged_packet(size, tag) : blank_packet();
        ASSERT_EQ(q.put(pkt.get()), 0);
        EXPECT_EQ(pkt->buf, nullptr) << "put takes the packet's reference";
        bytes += size + kOverhead;
        EXPECT_EQ(q.byte_size(), bytes);
        ++tag;
    }
    EXPECT_EQ(q.packet_count(), 5);
    tag = 1;
    int left = 5;
    for (int size : sizes) {
        ASSERT_EQ(q.get(out.get()), 1);
        EXPECT_FALSE(FlushMarker::is(out.get()));
        if (size) {
            EXPECT_TRUE(has_tag(out.get(), size, tag)) << "size " << size;
        }
        EXPECT_EQ(out->size, size);
        bytes -= size + kOverhead;
        EXPECT_EQ(q.byte_size(), bytes);
        EXPECT_EQ(q.packet_count(), --left);
        ++tag;
    }
}

TEST_F(PacketQueueTest, PacketWithoutBufferGetsItsOwnCopy) {
    start_and_drain_marker();
    uint8_t payload[16];
    std::memset(payload, 0x5a, sizeof payload);
    auto pkt = blank_packet();
    pkt->data = payload;
    pkt->size = sizeof payload;
    ASSERT_EQ(q.put(pkt.get()), 0);
    std::memset(payload, 0, sizeof payload);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_NE(out->data, payload);
    EXPECT_NE(out->buf, nullptr);
    EXPECT_TRUE(has_tag(out.get(), sizeof payload, 0x5a));
}

TEST_F(PacketQueueTest, EmptyEndOfInputPacketArrivesAsOrdinaryPacket) {
    start_and_drain_marker();
    auto eof = blank_packet();
    ASSERT_EQ(q.put(eof.get()), 0);
    EXPECT_EQ(q.byte_size(), kOverhead);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_FALSE(FlushMarker::is(out.get()));
    EXPECT_EQ(out->data, nullptr) << "a decoder refuses an empty packet with data";
    EXPECT_EQ(out->size, 0);
}

TEST_F(PacketQueueTest, GetReleasesWhatTheOutputPacketHeld) {
    start_and_drain_marker();
    auto pkt = tagged_packet(8, 2);
    ASSERT_EQ(q.put(pkt.get()), 0);
    auto held = tagged_packet(64, 3);
    ASSERT_EQ(q.get(held.get()), 1); // the 64 bytes would leak otherwise
    EXPECT_TRUE(has_tag(held.get(), 8, 2));
}

TEST_F(PacketQueueTest, FlushDropsEverythingAndKeepsRunning) {
    start_and_drain_marker();
    for (int i = 0; i < 3; ++i) {
        auto pkt = tagged_packet(50, uint8_t(i));
        ASSERT_EQ(q.put(pkt.get()), 0);
    }
    q.flush();
    EXPECT_EQ(q.packet_count(), 0);
    EXPECT_EQ(q.byte_size(), 0);
    EXPECT_FALSE(q.aborted());
    auto pkt = tagged_packet(5, 9);
    ASSERT_EQ(q.put(pkt.get()), 0);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_TRUE(has_tag(out.get(), 5, 9)) << "no marker: a plain flush adds none";
}

TEST_F(PacketQueueTest, FlushAndMarkLeavesExactlyOneMarkerBeforeNewPackets) {
    start_and_drain_marker();
    for (int i = 0; i < 3; ++i) {
        auto pkt = tagged_packet(50, uint8_t(i));
        ASSERT_EQ(q.put(pkt.get()), 0);
    }
    q.flush_and_mark();
    EXPECT_EQ(q.packet_count(), 1);
    EXPECT_EQ(q.byte_size(), kOverhead);
    auto after = tagged_packet(4, 0x44);
    ASSERT_EQ(q.put(after.get()), 0);
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_TRUE(FlushMarker::is(out.get()));
    ASSERT_EQ(q.get(out.get()), 1);
    EXPECT_TRUE(has_tag(out.get(), 4, 0x44));
    EXPECT_EQ(q.packet_count(), 0);
}

TEST_F(PacketQueueTest, FlushAndMarkOnAbortedQueueOnlyEmptiesIt) {
    start_and_drain_marker();
    auto pkt = tagged_packet(50, 1);
    ASSERT_EQ(q.put(pkt.get()), 0);
    q.abort();
    q.flush_and_mark();
    EXPECT_EQ(q.packet_count(), 0);
    EXPECT_EQ(q.byte_size(), 0);
}

TEST_F(PacketQueueTest, AbortRefusesPutsAndFailsGetEvenWithPacketsQueued) {
    start_and_drain_marker();
    auto pkt = tagged_packet(20, 1);
    ASSERT_EQ(q.put(pkt.get()), 0);
    q.abort();
    EXPECT_TRUE(q.aborted());
    EXPECT_EQ(q.get(out.get()), -1);
    EXPECT_EQ(q.packet_count(), 1) << "abort alone keeps the packets";
    auto late = tagged_packet(20, 2);
    EXPECT_EQ(q.put(late.get()), -1);
    EXPECT_EQ(late->data, nullptr);
    // Restarting (a stream reopened) queues a marker behind the old packet.
    q.start();
    EXPECT_EQ(q.packet_count(), 2);
}

TEST_F(PacketQueueTest, DestroyingFreesQueuedPackets) {
    // Leaks would be reported by the address sanitizer.
    auto other = std::make_unique<PacketQueue>(marker);
    other->start();
    for (int i = 0; i < 4; ++i) {
        auto pkt = tagged_packet(1000, uint8_t(i));
        ASSERT_EQ(other->put(pkt.get()), 0);
    }
    other.reset();
    EXPECT_TRUE(FlushMarker::is(marker.packet()));
}

// A getter blocked on an empty queue is woken by a put (and gets the packet)
// or by an abort (and fails).
struct WakeCase {
    const char *name;
    bool by_abort;
    int expected;
};
void PrintTo(const WakeCase &c, std::ostream *os) {
    *os << c.name;
}

class PacketQueueWakeTest : public PacketQueueTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(PacketQueueWakeTest, BlockedGetWakes) {
    start_and_drain_marker();
    AVPacket *target = out.get();
    BlockingCall<int> call([this, target] { return q.get(target); });
    EXPECT_FALSE(call.returned()) << "get must block on an empty queue";
    auto pkt = tagged_packet(12, 0x77);
    if (GetParam().by_abort)
        q.abort();
    else
        ASSERT_EQ(q.put(pkt.get()), 0);
    ASSERT_TRUE(call.wait()) << "blocked get was not woken";
    EXPECT_EQ(call.get(), GetParam().expected);
    if (!GetParam().by_abort) {
        EXPECT_TRUE(has_tag(out.get(), 12, 0x77));
    }
}

INSTANTIATE_TEST_SUITE_P(Wake, PacketQueueWakeTest,
                         ::testing::Values(WakeCase{"Put", false, 1}, WakeCase{"Abort", true, -1}),
                         [](const auto &info) { return info.param.name; });

TEST_F(PacketQueueTest, ProducerAndConsumerThreadsKeepOrder) {
    start_and_drain_marker();
    constexpr int kPackets = 2000;
    std::vector<int> seen;
    seen.reserve(kPackets);
    std::thread consumer([&] {
        auto got = blank_packet();
        while (q.get(got.get()) == 1) {
            if (FlushMarker::is(got.get()))
                break;
            int v;
            std::memcpy(&v, got->data, sizeof v);
            seen.push_back(v);
        }
    });
    for (int i = 0; i < kPackets; ++i) {
        auto pkt = tagged_packet(sizeof(int), 0);
        std::memcpy(pkt->data, &i, sizeof i);
        EXPECT_EQ(q.put(pkt.get()), 0);
    }
    EXPECT_EQ(q.put(marker.packet()), 0); // end of the run for the consumer
    consumer.join();
    ASSERT_EQ(seen.size(), size_t(kPackets));
    for (int i = 0; i < kPackets; ++i)
        ASSERT_EQ(seen[i], i);
    EXPECT_EQ(q.packet_count(), 0);
    EXPECT_EQ(q.byte_size(), 0);
}

} // namespace
} // namespace dashview
