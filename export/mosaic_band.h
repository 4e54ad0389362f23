// The mosaic's text band drawn with Qt (needs a QGuiApplication: the command
// line tools make one on the offscreen platform) and turned into the
// encoder's YUV, once per change of text rather than once per picture.
#pragma once

#include "mosaic_moment.h"

#include <QFont>

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace dashview::evidence {

class TextBand {
public:
    TextBand(int width, int height);
    ~TextBand();
    TextBand(const TextBand &) = delete;
    TextBand &operator=(const TextBand &) = delete;

    // Draws the band into `frame` (YUV 4:2:0) with its top-left at (x, y),
    // both even.
    void Draw(const MomentText &text, AVFrame *frame, int x, int y);

private:
    void Render(const MomentText &text);

    int width_, height_;
    QFont font_;
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> yuv_;
    SwsContext *sws_ = nullptr;
    MomentText shown_;
    bool rendered_ = false;
};

} // namespace dashview::evidence
