#include "flush_marker.h"
#include "packet_queue.h"
#include "picture_queue.h"
#include "queue_test_util.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

namespace dashview {
namespace {

using testing::BlockingCall;

class PictureQueueTest : public ::testing::Test {
protected:
    PictureQueueTest() { video_queue.start(); }

    // What the decoder does for one picture: wait for room, fill, queue.
    void queue_picture(double pts) {
        ASSERT_TRUE(pq.wait_for_room(video_queue));
        PictureSlot &s = pq.write_slot();
        s.pts = pts;
        s.skip = 0;
        s.allocated = 1;
        pq.push();
    }

    FlushMarker marker;
    PacketQueue video_queue{marker};
    PictureQueue pq;
};

TEST_F(PictureQueueTest, StartsEmptyWithSlotsUnallocated) {
    EXPECT_EQ(pq.count(), 0);
    EXPECT_EQ(pq.read_index(), 0);
    EXPECT_EQ(pq.write_index(), 0);
    for (int i = 0; i < PictureQueue::kSlotCount; ++i) {
        EXPECT_EQ(pq.slot(i).frame, nullptr);
        EXPECT_EQ(pq.slot(i).allocated, 0);
        EXPECT_EQ(pq.slot(i).pos, -1);
    }
}

TEST_F(PictureQueueTest, PicturesComeOutInOrderAcrossTheRingEnd) {
    // Two queued at a time, as the decoder does, for more than one lap.
    double next_pts = 0;
    for (int round = 0; round < 5; ++round) {
        queue_picture(next_pts);
        queue_picture(next_pts + 1);
        EXPECT_EQ(pq.count(), 2);
        EXPECT_EQ(pq.read_slot().pts, next_pts);
        EXPECT_EQ(pq.peek_next_slot().pts, next_pts + 1) << "peek does not consume";
        EXPECT_EQ(pq.count(), 2);
        pq.next();
        EXPECT_EQ(pq.read_slot().pts, next_pts + 1);
        pq.next();
        EXPECT_EQ(pq.count(), 0);
        EXPECT_EQ(pq.read_index(), pq.write_index());
        next_pts += 2;
    }
    EXPECT_EQ(pq.write_index(), (5 * 2) % PictureQueue::kSlotCount);
}

TEST_F(PictureQueueTest, WriterWaitsOnlyWhenTheQueueIsFull) {
    for (int i = 0; i < PictureQueue::kMaxQueued; ++i) {
        EXPECT_TRUE(pq.wait_for_room(video_queue)) << i << " queued";
        queue_picture(i);
    }
    BlockingCall<bool> writer([this] { return pq.wait_for_room(video_queue); });
    EXPECT_FALSE(writer.returned()) << "writer must wait with a full queue";
    pq.next();
    ASSERT_TRUE(writer.wait()) << "next() did not wake the writer";
    EXPECT_TRUE(writer.get());
}

TEST_F(PictureQueueTest, AbortedVideoQueueReleasesTheWriter) {
    for (int i = 0; i < PictureQueue::kMaxQueued; ++i)
        queue_picture(i);
    BlockingCall<bool> writer([this] { return pq.wait_for_room(video_queue); });
    EXPECT_FALSE(writer.returned());
    // As the stream close does: abort the packet queue, then wake the writer.
    video_queue.abort();
    pq.signal();
    ASSERT_TRUE(writer.wait());
    EXPECT_FALSE(writer.get());
    EXPECT_FALSE(pq.wait_for_room(video_queue)) << "aborted fails even with room";
}

TEST_F(PictureQueueTest, FlushMarksAllSkipAndWaitsUntilReaderDrained) {
    queue_picture(0);
    queue_picture(1);
    BlockingCall<int> writer([this] {
        pq.skip_all_and_drain(video_queue);
        return 0;
    });
    EXPECT_FALSE(writer.returned());
    pq.next();
    EXPECT_FALSE(writer.returned()) << "one picture is still queued";
    pq.next();
    ASSERT_TRUE(writer.wait());
    PictureQueue::Guard g(pq);
    for (int i = 0; i < PictureQueue::kSlotCount; ++i)
        EXPECT_EQ(pq.slot(i).skip, 1) << "slot " << i;
}

TEST_F(PictureQueueTest, FlushWaitEndsWhenVideoQueueAborted) {
    queue_picture(0);
    BlockingCall<int> writer([this] {
        pq.skip_all_and_drain(video_queue);
        return 0;
    });
    EXPECT_FALSE(writer.returned());
    video_queue.abort();
    pq.signal();
    ASSERT_TRUE(writer.wait());
    EXPECT_EQ(pq.count(), 1);
}

// previous() steps back to the picture shown last only when that slot still
// holds a showable picture and the ring is not full.
struct PreviousCase {
    const char *name;
    int allocated;
    int skip;
    int queued_after_show; // pictures queued behind the shown one
    bool steps_back;
};
void PrintTo(const PreviousCase &c, std::ostream *os) {
    *os << c.name;
}

class PictureQueuePreviousTest : public PictureQueueTest, public ::testing::WithParamInterface<PreviousCase> {};

TEST_P(PictureQueuePreviousTest, StepsBackWhenAllowed) {
    const PreviousCase &c = GetParam();
    queue_picture(10);
    pq.next(); // picture 10 shown and consumed
    for (int i = 0; i < c.queued_after_show; ++i)
        queue_picture(11 + i);
    PictureSlot &shown = pq.slot(0);
    shown.allocated = c.allocated;
    shown.skip = c.skip;
    const int count_before = pq.count();

    pq.previous();
    if (c.steps_back) {
        EXPECT_EQ(pq.read_index(), 0);
        EXPECT_EQ(pq.count(), count_before + 1);
        EXPECT_EQ(pq.read_slot().pts, 10);
    } else {
        EXPECT_EQ(pq.read_index(), 1);
        EXPECT_EQ(pq.count(), count_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureQueuePreviousTest,
                         ::testing::Values(PreviousCase{"EmptyQueue", 1, 0, 0, true},
                                           PreviousCase{"TwoQueued", 1, 0, 2, true},
                                           PreviousCase{"NotAllocated", 0, 0, 0, false},
                                           PreviousCase{"MarkedSkip", 1, 1, 1, false}),
                         [](const auto &info) { return info.param.name; });

TEST_F(PictureQueueTest, PreviousNeverFillsTheRing) {
    queue_picture(0);
    pq.next();
    queue_picture(1);
    queue_picture(2);
    pq.previous(); // back to picture 0: three queued
    ASSERT_EQ(pq.count(), 3);
    pq.slot(3).allocated = 1; // the slot before 0 holds an older picture
    pq.previous();
    EXPECT_EQ(pq.count(), 3);
    EXPECT_EQ(pq.read_index(), 0);
    EXPECT_EQ(pq.read_slot().pts, 0);
}

TEST_F(PictureQueueTest, WriterWaitsForTheEngineThreadToAllocateTheFrame) {
    const int index = pq.write_index();
    ASSERT_TRUE(pq.renew_frame(index));
    AVFrame *old_frame = pq.slot(index).frame;
    ASSERT_NE(old_frame, nullptr);

    std::atomic<bool> requested{false};
    BlockingCall<AVFrame *> writer([&] {
        PictureQueue::Guard g(pq);
        pq.write_slot().allocated = 0;
        requested = true; // stands for posting the allocation request
        pq.wait_until(g, [&] { return pq.write_slot().allocated != 0; });
        return pq.write_slot().frame;
    });
    // The engine thread sees the request only once it is posted.
    while (!requested)
        std::this_thread::yield();
    {
        // The writer holds the lock from its request until its wait releases
        // it, so getting the lock here means it is waiting.
        PictureQueue::Guard g(pq);
    }
    EXPECT_FALSE(writer.returned());
    ASSERT_TRUE(pq.renew_frame(index));
    pq.mark_allocated(index);
    ASSERT_TRUE(writer.wait());
    AVFrame *frame = writer.get();
    EXPECT_NE(frame, nullptr);
    EXPECT_EQ(frame, pq.slot(index).frame);
    EXPECT_EQ(pq.slot(index).allocated, 1);
}

} // namespace
} // namespace dashview
