// The decoded pictures of a channel around the picture on screen, kept so
// that a step back, a step forward or a paused jump close by is shown from
// memory instead of decoding again from the key frame before it. Each entry
// holds a reference to the decoder's own output, so what is shown from here
// is exactly what a fresh decode gives.
//
// The video thread adds every picture it decodes; the engine thread looks
// pictures up. Only an unbroken run of pictures is kept: a picture that does
// not follow the last one (a jump, a skipped packet) starts a new run.
//
// Budget: at most kMaxPictures pictures and kMaxBytes of picture buffers per
// channel, whichever is reached first, so the run shrinks as pictures grow.
// 1080p (about 3.1 MB a picture) keeps 36 pictures, more than the 30 of a
// dashcam's group of pictures; 720p keeps 48. The three channels of a
// 1080p + 2 x 720p recording then hold at most 112 + 2 x 64 = 240 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

struct AVFrame;

namespace dashview {

class PictureWindow {
public:
    static constexpr size_t kMaxPictures = 48;
    static constexpr size_t kMaxBytes = size_t(112) << 20;

    struct Picture {
        AVFrame *frame = nullptr; // a new reference, owned by the caller
        double pts = 0;           // media seconds
        uint64_t serial = 0;      // tells pictures apart for the pane's texture
    };

    explicit PictureWindow(size_t max_pictures = kMaxPictures, size_t max_bytes = kMaxBytes);
    ~PictureWindow();
    PictureWindow(const PictureWindow &) = delete;
    PictureWindow &operator=(const PictureWindow &) = delete;

    // Video thread: keeps a reference to `frame`, decoded with time `pts`
    // (seconds) and lasting `interval` seconds (0 unknown). A picture more
    // than half an interval off from where the last one ends starts anew.
    void keep(const AVFrame *frame, double pts, double interval);
    void clear();

    // The picture on screen at `pts`: the last one starting no later than
    // half an interval after it, if the run reaches back that far. False
    // when `pts` lies outside the run.
    bool find(double pts, double interval, Picture *out) const;
    // The run's first and last picture times; false when it is empty.
    bool span(double *first, double *last) const;
    size_t bytes() const;
    size_t count() const;

private:
    struct Entry {
        AVFrame *frame;
        double pts;
        uint64_t serial;
        size_t bytes;
    };
    void drop_front_locked();
    void clear_locked();

    const size_t max_pictures_, max_bytes_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    size_t bytes_ = 0;
    uint64_t next_serial_ = 1;
};

} // namespace dashview
