/*
 * Renders two lines of text into a band and copies the band into video frames. TextBand's
 * constructor fixes the font, the YUV buffer and the converter for one band size. Draw compares
 * the text with the one last rendered; if it differs, Render paints it in RGB with Qt and converts
 * it to YUV 4:2:0. The kept YUV picture is then copied into the frame.
 */
#include "mosaic_band.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

namespace dashview::evidence {
namespace {

constexpr QRgb kBackground = qRgb(16, 16, 16);
constexpr QRgb kInk = qRgb(255, 255, 255);

// The largest size at which both lines fit the band.
QFont FittingFont(int width, int height, const MomentText &widest) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    // Steps down from two fifths of the height: a band 60 high tries 24 first. At width 640 a line
    // may take 608, which leaves Render's left margin of 16 on both sides. If nothing fits, 6 is
    // used all the same.
    for (int px = std::max(6, height * 2 / 5); px > 6; --px) {
        font.setPixelSize(px);
        const QFontMetrics m(font);
        const int longest = std::max(m.horizontalAdvance(QString::fromStdString(widest.clock)),
                                     m.horizontalAdvance(QString::fromStdString(widest.data)));
        if (longest <= width - width / 20 && 2 * m.height() <= height)
            return font;
    }
    font.setPixelSize(6);
    return font;
}

} // namespace

TextBand::TextBand(int width, int height)
    : width_(width), height_(height), yuv_(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); }) {
    // Sized once for the longest text a moment gives, so the size stays put.
    font_ = FittingFont(width, height,
                        {"2024-05-17 08:30:16   188 km/h", "G x -0.00  y -0.00  z -0.00   37.56612 N  126.97801 E"});
    if (!yuv_)
        throw std::bad_alloc();
    yuv_->format = AV_PIX_FMT_YUV420P;
    yuv_->width = width;
    yuv_->height = height;
    if (av_frame_get_buffer(yuv_.get(), 0) < 0)
        throw std::bad_alloc();
    // RGB32 here and in Render's QImage both mean 32-bit pixels in the machine's byte order, so
    // the image can be handed over as it is.
    sws_ = sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                          nullptr, nullptr);
    if (!sws_)
        throw std::bad_alloc();
}

TextBand::~TextBand() {
    sws_freeContext(sws_);
}

void TextBand::Render(const MomentText &text) {
    QImage image(width_, height_, QImage::Format_RGB32);
    image.fill(kBackground);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        painter.setFont(font_);
        painter.setPen(QColor(kInk));
        const int left = width_ / 40;
        const int half = height_ / 2;
        painter.drawText(QRect(left, 0, width_ - left, half), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(text.clock));
        painter.drawText(QRect(left, half, width_ - left, height_ - half), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(text.data));
    }
    const uint8_t *src[1] = {image.constBits()};
    const int stride[1] = {int(image.bytesPerLine())};
    sws_scale(sws_, src, stride, 0, height_, yuv_->data, yuv_->linesize);
    shown_ = text;
    rendered_ = true;
}

void TextBand::Draw(const MomentText &text, AVFrame *frame, int x, int y) {
    // rendered_ covers the first call, when an empty text would equal the untouched shown_.
    if (!rendered_ || !(text == shown_))
        Render(text);
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes are half size both ways: y = 720 is row 720 in plane 0 but row 360 in
        // the other two.
        const int shift = plane ? 1 : 0;
        const int rows = height_ >> shift, bytes = width_ >> shift;
        for (int row = 0; row < rows; ++row)
            std::memcpy(frame->data[plane] + size_t((y >> shift) + row) * size_t(frame->linesize[plane]) + (x >> shift),
                        yuv_->data[plane] + size_t(row) * size_t(yuv_->linesize[plane]), size_t(bytes));
    }
}

} // namespace dashview::evidence
