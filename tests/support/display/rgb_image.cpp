/*
 * Holds RGB pictures in memory and moves them between FFmpeg frames, image files and single
 * pixels. Loading reads the file's bytes, picks a decoder from the first few, decodes one frame
 * and hands it to rgb_from_frame(), which also serves callers that already hold a frame. Saving
 * runs the other way through the PNG encoder. The codec helpers throw, and save_png() and
 * load_image() turn the exception into `why`, while rgb_from_frame() signals failure with an empty
 * image. Pixel access relies on the packed layout the constructor sets up, with width * 3 bytes to
 * a row.
 */
#include "rgb_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include "encoders.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace displaytest {
namespace {

void set_why(std::string *why, const std::string &text) {
    if (why)
        *why = text;
}

struct SwsFree {
    void operator()(SwsContext *c) const { sws_freeContext(c); }
};

// JPEG decoders still hand out the old full-range "J" formats, which
// swscale warns about; ask for the plain format with full range instead.
AVPixelFormat plain_format(AVPixelFormat format, bool *full_range) {
    static const std::pair<AVPixelFormat, AVPixelFormat> kFullRange[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                                                         {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                                                         {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
                                                                         {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
                                                                         {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};
    for (auto [j, plain] : kFullRange)
        if (format == j) {
            *full_range = true;
            return plain;
        }
    // Other formats leave `full_range` as the caller set it, so a plain YUV420P frame tagged
    // AVCOL_RANGE_JPEG is still converted as full range.
    return format;
}

// The range is a property of the frame; swscale only knows it when told.
void use_full_range_source(SwsContext *sws) {
    // The setter takes all settings at once, so the current ones are read first and handed back
    // with only the source range changed to 1 (full).
    int *inv_table = nullptr, *table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inv_table, &src_range, &table, &dst_range, &brightness, &contrast, &saturation) <
        0)
        return;
    sws_setColorspaceDetails(sws, inv_table, 1, table, dst_range, brightness, contrast, saturation);
}

// A file that cannot be opened gives nullopt; an empty one gives an empty vector, which
// decode_image() then rejects as neither format.
std::optional<std::vector<uint8_t>> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size checks come first so that a short file is not compared past its end. Unknown content
// yields AV_CODEC_ID_NONE, for which no decoder is found.
AVCodecID codec_of(const std::vector<uint8_t> &bytes) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), png, 4) == 0)
        return AV_CODEC_ID_PNG;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return AV_CODEC_ID_MJPEG;
    return AV_CODEC_ID_NONE;
}

} // namespace

// Negative sizes become 0, which keeps the buffer at exactly width * height * 3 bytes. A 4x2 image
// holds 24 bytes, and its pixel (1, 1) starts at byte (1 * 4 + 1) * 3 = 15.
RgbImage::RgbImage(int w, int h, RgbPixel fill) : width(std::max(0, w)), height(std::max(0, h)) {
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = fill.r;
        rgb[i + 1] = fill.g;
        rgb[i + 2] = fill.b;
    }
}

std::ostream &operator<<(std::ostream &os, const RgbPixel &p) {
    return os << "rgb(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

std::ostream &operator<<(std::ostream &os, const PixelRect &r) {
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// The weights add up to 1, so a grey pixel keeps its level: (40, 40, 40) gives 40.
double luma(RgbPixel p) {
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}

RgbPixel pixel(const RgbImage &img, int x, int y) {
    // Must come before the clamps: with a width of 0 the upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (img.empty())
        return {};
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    const uint8_t *p = &img.rgb[(size_t(y) * size_t(img.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

void fill_rect(RgbImage &img, PixelRect rect, RgbPixel colour) {
    // Both edges are clamped, so a rectangle partly outside is cut and one wholly outside fills
    // nothing. With x = -2 and width 5 on a 10-pixel-wide image, columns 0 to 2 are filled.
    int x0 = std::clamp(rect.x, 0, img.width), x1 = std::clamp(rect.x + rect.width, 0, img.width);
    int y0 = std::clamp(rect.y, 0, img.height), y1 = std::clamp(rect.y + rect.height, 0, img.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t *p = &img.rgb[(size_t(y) * size_t(img.width) + size_t(x)) * 3];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
}

void paste(RgbImage &dst, const RgbImage &src, int x, int y) {
    // The columns of `dst` that `src` covers. With x = -3, an 8-wide source and a 10-wide target,
    // x0 is 0 and x1 is 5, so five pixels are copied starting at source column 3.
    int x0 = std::max(0, x), x1 = std::min(dst.width, x + src.width);
    // Without overlap x1 - x0 can be negative, and the cast to size_t below would make it a huge
    // copy length.
    if (x0 >= x1)
        return;
    for (int row = std::max(0, y); row < std::min(dst.height, y + src.height); ++row)
        std::memcpy(&dst.rgb[(size_t(row) * size_t(dst.width) + size_t(x0)) * 3],
                    &src.rgb[(size_t(row - y) * size_t(src.width) + size_t(x0 - x)) * 3], size_t(x1 - x0) * 3);
}

RgbImage rgb_from_frame(const AVFrame *frame, int width, int height) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    int w = width > 0 ? width : frame->width;
    int h = height > 0 ? height : frame->height;
    bool full_range = frame->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat format = plain_format(AVPixelFormat(frame->format), &full_range);
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(frame->width, frame->height, format, w, h, AV_PIX_FMT_RGB24,
                                                            SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    // Has to happen before sws_scale(), which converts with the settings the context holds at that
    // moment.
    if (full_range)
        use_full_range_source(sws.get());
    RgbImage img(w, h);
    // RGB24 is a single plane, so swscale writes straight into the image's buffer; the stride of w
    // * 3 matches its unpadded rows.
    uint8_t *dst[4] = {img.rgb.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {w * 3, 0, 0, 0};
    // The return value is the number of rows written. Fewer than h would leave black rows at the
    // bottom, so such a picture is dropped.
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dst_stride) != h)
        return {};
    return img;
}

namespace {

// FFmpeg steps report failure by throwing; the public calls turn it into `why`.
void check(int err, const std::string &what) {
    if (err < 0)
        throw std::runtime_error(recgen::av_error(what, err));
}

// `setup` runs between allocation and opening because size, pixel format and thread count must be
// in place when avcodec_open2() reads them.
recgen::CodecContextPtr open_codec(const AVCodec *codec, const std::function<void(AVCodecContext *)> &setup) {
    recgen::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        throw std::runtime_error("out of memory");
    setup(ctx.get());
    check(avcodec_open2(ctx.get(), codec, nullptr), std::string("opening ") + codec->name);
    return ctx;
}

std::vector<uint8_t> encode_png(const RgbImage &img) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        throw std::runtime_error("no PNG encoder in this FFmpeg");
    recgen::CodecContextPtr ctx = open_codec(codec, [&](AVCodecContext *c) {
        c->width = img.width;
        c->height = img.height;
        c->pix_fmt = AV_PIX_FMT_RGB24;
        // A video encoder wants a time base even for a single picture; the rate has no effect on
        // the pixels.
        c->time_base = {1, 25};
    });
    recgen::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = img.width;
    frame->height = img.height;
    check(av_frame_get_buffer(frame.get(), 0), "allocating a frame");
    // FFmpeg may pad the frame's rows for alignment, so the copy goes row by row with a stride for
    // each side instead of as one block.
    av_image_copy_plane(frame->data[0], frame->linesize[0], img.rgb.data(), img.width * 3, img.width * 3, img.height);
    recgen::PacketPtr packet(av_packet_alloc());
    check(avcodec_send_frame(ctx.get(), frame.get()), "encoding PNG");
    check(avcodec_receive_packet(ctx.get(), packet.get()), "encoding PNG");
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

RgbImage decode_image(const std::vector<uint8_t> &bytes) {
    const AVCodec *codec = avcodec_find_decoder(codec_of(bytes));
    if (!codec)
        throw std::runtime_error("neither JPEG nor PNG");
    // One picture: no frame threads, so it comes out without more input.
    recgen::CodecContextPtr ctx = open_codec(codec, [](AVCodecContext *c) { c->thread_count = 1; });
    recgen::PacketPtr packet(av_packet_alloc());
    // av_new_packet() adds the zeroed padding that decoders may read beyond the data, which the
    // vector's own buffer does not have.
    check(av_new_packet(packet.get(), int(bytes.size())), "allocating a packet");
    std::memcpy(packet->data, bytes.data(), bytes.size());
    recgen::FramePtr frame(av_frame_alloc());
    check(avcodec_send_packet(ctx.get(), packet.get()), "decoding");
    // The null packet marks the end of the input, so a decoder that holds its picture back gives
    // it out to the receive call below.
    check(avcodec_send_packet(ctx.get(), nullptr), "decoding");
    check(avcodec_receive_frame(ctx.get(), frame.get()), "decoding");
    RgbImage img = rgb_from_frame(frame.get());
    if (img.empty())
        throw std::runtime_error("cannot convert the picture to RGB");
    return img;
}

} // namespace

bool save_png(const RgbImage &img, const std::string &path, std::string *why) {
    try {
        if (img.empty())
            throw std::runtime_error("empty image");
        // Encoding comes before the file is opened, so a failure here leaves an existing file at
        // `path` untouched.
        std::vector<uint8_t> png = encode_png(img);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
        // Flushing here brings out write errors that would otherwise pass unnoticed in the
        // destructor. It also fails when the file could not be opened.
        if (!out.flush())
            throw std::runtime_error("cannot write the file");
        return true;
    } catch (const std::exception &e) {
        set_why(why, path + ": " + e.what());
        return false;
    }
}

std::optional<RgbImage> load_image(const std::string &path, std::string *why) {
    try {
        std::optional<std::vector<uint8_t>> bytes = read_file(path);
        if (!bytes)
            throw std::runtime_error("cannot read the file");
        return decode_image(*bytes);
    } catch (const std::exception &e) {
        // Every failure, from a missing file to a broken picture, ends here, with the path put in
        // front of the reason.
        set_why(why, path + ": " + e.what());
        return std::nullopt;
    }
}

} // namespace displaytest
