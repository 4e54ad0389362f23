// The pictures a channel keeps around the one on screen: an unbroken run
// within its budget, looked up by time.
#include "picture_window.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dashview {
namespace {

constexpr double kInterval = 1.0 / 30;

struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A decoded-looking picture whose first byte tells it apart.
Frame picture(int width, int height, uint8_t mark) {
    Frame f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    f->data[0][0] = mark;
    return f;
}

// The mark of the picture found at `index` pictures in, or -1 for none.
int found(const PictureWindow &w, double index) {
    PictureWindow::Picture p;
    if (!w.find(index * kInterval, kInterval, &p))
        return -1;
    const int mark = p.frame->data[0][0];
    av_frame_free(&p.frame);
    return mark;
}

void keep_run(PictureWindow &w, int first, int count, int width = 64, int height = 36) {
    for (int i = first; i < first + count; ++i)
        w.keep(picture(width, height, uint8_t(i)).get(), i * kInterval, kInterval);
}

TEST(PictureWindow, FindsEachPictureOfTheRunAndNothingOutsideIt) {
    PictureWindow w;
    keep_run(w, 10, 20);
    struct Case {
        double at;
        int mark;
    } cases[] = {
        {10, 10},   {29, 29}, {17, 17}, {17.4, 17}, // within half an interval: the picture on screen then
        {16.6, 17},                                 // rounded to the nearest
        {9, -1},                                    // before the run
        {31, -1},                                   // after it
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(w, c.at), c.mark) << "at picture " << c.at;
    double first = 0, last = 0;
    ASSERT_TRUE(w.span(&first, &last));
    EXPECT_NEAR(first, 10 * kInterval, 1e-9);
    EXPECT_NEAR(last, 29 * kInterval, 1e-9);
}

TEST(PictureWindow, APictureNotFollowingTheLastStartsANewRun) {
    struct Case {
        const char *what;
        int next; // picture number kept after 0..9
    } cases[] = {{"a jump forward", 40}, {"a jump back", 3}, {"the same picture again", 9}};
    for (const Case &c : cases) {
        PictureWindow w;
        keep_run(w, 0, 10);
        keep_run(w, c.next, 1);
        EXPECT_EQ(w.count(), 1u) << c.what;
        EXPECT_EQ(found(w, c.next), c.next % 256) << c.what;
        EXPECT_EQ(found(w, 5), -1) << c.what << ": the run before is gone";
    }
}

TEST(PictureWindow, KeepsTheNewestPicturesWithinItsBudget) {
    {
        SCOPED_TRACE("by count");
        PictureWindow w(8, size_t(1) << 30);
        keep_run(w, 0, 20);
        EXPECT_EQ(w.count(), 8u);
        EXPECT_EQ(found(w, 11), -1);
        EXPECT_EQ(found(w, 12), 12);
        EXPECT_EQ(found(w, 19), 19);
    }
    {
        SCOPED_TRACE("by bytes: larger pictures, fewer kept");
        Frame one = picture(640, 360, 0);
        size_t bytes = 0;
        for (const AVBufferRef *b : one->buf)
            bytes += b ? b->size : 0;
        PictureWindow w(100, bytes * 5);
        keep_run(w, 0, 20, 640, 360);
        EXPECT_EQ(w.count(), 5u);
        EXPECT_LE(w.bytes(), bytes * 5);
        EXPECT_EQ(found(w, 15), 15);
        EXPECT_EQ(found(w, 14), -1);
    }
}

// What is kept is the decoder's picture itself, not a copy, and it outlives
// the decoder's own reference.
TEST(PictureWindow, APictureFoundIsTheOneKept) {
    PictureWindow w;
    Frame decoded = picture(64, 36, 7);
    w.keep(decoded.get(), 0, kInterval);
    PictureWindow::Picture p;
    ASSERT_TRUE(w.find(0, kInterval, &p));
    EXPECT_EQ(p.frame->data[0], decoded->data[0]) << "a reference to the same buffer";
    av_frame_free(&p.frame);
    decoded.reset(); // the decoder lets go of its reference
    EXPECT_EQ(found(w, 0), 7);
}

} // namespace
} // namespace dashview
