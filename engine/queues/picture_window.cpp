/*
 * Keeps a time-ordered run of frame references under one mutex. keep() appends at the back,
 * empties the run first when the new picture does not continue it, then drops from the front until
 * the budget holds. find() searches from the back and hands out a new reference, so a picture
 * dropped later stays valid for the caller.
 */
#include "picture_window.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>

namespace dashview {
namespace {

size_t buffer_bytes(const AVFrame *frame) {
    size_t total = 0;
    // Counts whole buffers as allocated, padding included, because a kept reference holds on to
    // all of that memory.
    for (const AVBufferRef *buf : frame->buf)
        if (buf)
            total += buf->size;
    return total;
}

// Window serials never meet the picture queue's, which count up from 1.
constexpr uint64_t kSerialMark = uint64_t(1) << 63;

} // namespace

PictureWindow::PictureWindow(size_t max_pictures, size_t max_bytes)
    : max_pictures_(max_pictures), max_bytes_(max_bytes) {}

PictureWindow::~PictureWindow() {
    clear_locked();
}

void PictureWindow::drop_front_locked() {
    bytes_ -= entries_.front().bytes;
    av_frame_free(&entries_.front().frame);
    entries_.pop_front();
}

void PictureWindow::clear_locked() {
    while (!entries_.empty())
        drop_front_locked();
}

void PictureWindow::clear() {
    std::lock_guard lock(mutex_);
    clear_locked();
}

void PictureWindow::keep(const AVFrame *frame, double pts, double interval) {
    // NaN compares false with everything, so it would pass the order tests below and break the
    // run. A frame without a buffer would be copied by the clone, not shared.
    if (std::isnan(pts) || !frame->buf[0])
        return;
    AVFrame *ref = av_frame_clone(frame);
    if (!ref)
        return;
    std::lock_guard lock(mutex_);
    if (!entries_.empty()) {
        // With a last picture at 1.00 and interval 0.04, 1.04 is expected with slack 0.02: 1.05
        // continues the run, 1.08 starts a new one.
        const double expected = entries_.back().pts + interval;
        const double slack = interval > 0 ? interval / 2 : 0;
        if (pts <= entries_.back().pts || (interval > 0 && std::fabs(pts - expected) > slack))
            clear_locked();
    }
    const size_t bytes = buffer_bytes(ref);
    entries_.push_back({ref, pts, kSerialMark | next_serial_++, bytes});
    bytes_ += bytes;
    // The newest picture stays even when it alone exceeds max_bytes_.
    while (entries_.size() > 1 && (entries_.size() > max_pictures_ || bytes_ > max_bytes_))
        drop_front_locked();
}

bool PictureWindow::find(double pts, double interval, Picture *out) const {
    std::lock_guard lock(mutex_);
    const double slack = interval / 2;
    if (entries_.empty() || pts < entries_.front().pts - slack || pts > entries_.back().pts + slack)
        return false;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // Newest first, so the first entry that passes is the latest. For pts 1.03 and interval
        // 0.04 the limit is 1.05, and a picture at 1.04 is chosen.
        if (it->pts > pts + slack)
            continue;
        AVFrame *ref = av_frame_clone(it->frame);
        if (!ref)
            return false;
        *out = {ref, it->pts, it->serial};
        return true;
    }
    return false;
}

bool PictureWindow::span(double *first, double *last) const {
    std::lock_guard lock(mutex_);
    if (entries_.empty())
        return false;
    *first = entries_.front().pts;
    *last = entries_.back().pts;
    return true;
}

size_t PictureWindow::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PictureWindow::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace dashview
