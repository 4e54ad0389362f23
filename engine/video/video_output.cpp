/*
 * Turns decoded frames into pictures in a channel's host window. open_video_output wraps the host
 * window and picks a renderer; draw_frame answers a pending still capture, brings the texture up
 * to date through fit_texture and upload, and renders it with flip and brightness; present_picture
 * puts the result on screen, and finish_presents waits for puts into shared memory. Drawing and
 * presenting are separate steps, so several panes can be drawn first and shown close together;
 * show_picture runs them all for one pane. SDL work on a pane's output runs under the display
 * mutex in PaneShare.
 */
#include "video_output.h"

#include "display_geometry.h"
#include "host_window.h"
#include "jpeg_capture.h"
#include "renderer_choice.h"
#include "shared_pane.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace dashview {

VideoPane::VideoPane(ChannelQueues &channel_queues, PaneShare &panes, int channel_index, uintptr_t host, int flip,
                     int mirrored)
    : queues(channel_queues), share(panes), channel(channel_index), host_window(host), vflip(flip), mirror(mirrored) {}

// Frees the scaling state alone: texture, renderer and shared pane go through close_video_output,
// and the window stays with PaneShare.
VideoPane::~VideoPane() {
    sws_freeContext(sws);
    av_frame_free(&scaled);
}

namespace {

bool is_yuv420p(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// The texture holds the picture at the size it takes on screen when that is
// smaller: scaling a large picture down once on upload costs less than
// uploading it whole and scaling it at every present, above all with a
// renderer that draws in software. That one gets RGB, converted in the
// same pass as the scaling, since it would convert YUV at every present.
bool fit_texture(VideoPane &p, const AVFrame *f, int w, int h) {
    const bool yuv_texture = is_yuv420p(f->format) && !is_software_renderer(p.renderer);
    // YV12 names V before U, but SDL_UpdateYUVTexture takes each plane by its own pointer, so
    // FFmpeg's order needs no swap.
    Uint32 format = yuv_texture ? SDL_PIXELFORMAT_YV12 : SDL_PIXELFORMAT_ARGB8888;
    if (p.texture && p.texture_width == w && p.texture_height == h && p.texture_format == format)
        return true;
    if (p.texture)
        SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!p.texture)
        return false;
    // Only RGB sources can carry transparency; blending opaque video costs
    // a software renderer a read of every pixel behind it.
    SDL_SetTextureBlendMode(p.texture, f->format == AV_PIX_FMT_BGRA ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    p.texture_width = w;
    p.texture_height = h;
    p.texture_format = format;
    // The new texture holds no picture yet. Without this reset, a failed upload could leave the
    // old serial in place and a later draw would show the empty texture as current.
    p.uploaded_serial = 0;
    return true;
}

bool upload_yuv(VideoPane &p, const AVFrame *f) {
    return SDL_UpdateYUVTexture(p.texture, nullptr, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                f->linesize[2]) == 0;
}

// A YUV 4:2:0 picture scaled to the texture's size, through the player's
// scratch frame.
bool upload_scaled_yuv(VideoPane &p, const AVFrame *f) {
    // A reference, so that freeing and allocating below change the pane's own pointer. The frame
    // is kept between pictures and made anew when the texture size changes.
    AVFrame *&s = p.scaled;
    if (!s || s->width != p.texture_width || s->height != p.texture_height) {
        av_frame_free(&s);
        s = av_frame_alloc();
        if (!s)
            return false;
        s->format = AV_PIX_FMT_YUV420P;
        s->width = p.texture_width;
        s->height = p.texture_height;
        if (av_frame_get_buffer(s, 0) < 0) {
            av_frame_free(&s);
            return false;
        }
    }
    // Hands back the same context while sizes and formats stay the same; otherwise it frees the
    // old one, so the result must replace `p.sws` even when it is null.
    p.sws = sws_getCachedContext(p.sws, f->width, f->height, AVPixelFormat(f->format), s->width, s->height,
                                 AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!p.sws)
        return false;
    sws_scale(p.sws, f->data, f->linesize, 0, f->height, s->data, s->linesize);
    return upload_yuv(p, s);
}

bool upload(VideoPane &p, const AVFrame *f) {
    const bool same_size = f->width == p.texture_width && f->height == p.texture_height;
    const bool planes_forward = f->linesize[0] >= 0 && f->linesize[1] >= 0 && f->linesize[2] >= 0;
    if (is_yuv420p(f->format) && planes_forward && p.texture_format == SDL_PIXELFORMAT_YV12)
        return same_size ? upload_yuv(p, f) : upload_scaled_yuv(p, f);
    if (f->format == AV_PIX_FMT_BGRA && same_size) {
        if (f->linesize[0] < 0)
            return SDL_UpdateTexture(p.texture, nullptr, f->data[0] + f->linesize[0] * (f->height - 1),
                                     -f->linesize[0]) == 0;
        return SDL_UpdateTexture(p.texture, nullptr, f->data[0], f->linesize[0]) == 0;
    }
    // Shrinking video to a pane as the YUV path does: bicubic costs several
    // times as much for no difference a viewer sees at that size.
    const int quality = is_yuv420p(f->format) ? SWS_FAST_BILINEAR : SWS_BICUBIC;
    p.sws = sws_getCachedContext(p.sws, f->width, f->height, AVPixelFormat(f->format), p.texture_width,
                                 p.texture_height, AV_PIX_FMT_BGRA, quality, nullptr, nullptr, nullptr);
    uint8_t *pixels[4] = {};
    int pitch[4] = {};
    // The scaler writes straight into the locked texture, with no buffer between. The context is
    // tested first, so a failure there leaves nothing locked.
    if (!p.sws || SDL_LockTexture(p.texture, nullptr, reinterpret_cast<void **>(pixels), pitch) < 0)
        return false;
    sws_scale(p.sws, f->data, f->linesize, 0, f->height, pixels, pitch);
    SDL_UnlockTexture(p.texture);
    return true;
}

// Changes brightness by drawing one grey rectangle over the finished picture, leaving the texture
// as it is. Modulating with grey 128 takes a pixel of 200 to about 100; adding grey 40 takes it to
// 240, and sums stop at 255.
void draw_brightness(SDL_Renderer *r, const SDL_Rect &rect, int brightness) {
    BrightnessOverlay o = brightness_overlay(brightness);
    if (o.blend == BrightnessBlend::kNone)
        return;
    SDL_SetRenderDrawColor(r, Uint8(o.grey), Uint8(o.grey), Uint8(o.grey), 255);
    SDL_SetRenderDrawBlendMode(r, o.blend == BrightnessBlend::kModulate ? SDL_BLENDMODE_MOD : SDL_BLENDMODE_ADD);
    SDL_RenderFillRect(r, &rect);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
}

void take_capture(VideoPane &p, const AVCodecContext *decoder, const AVFrame *frame) {
    // Cleared before the request is read, so that a capture asked for while this one is being
    // saved stays pending for the next draw.
    p.capture_request = 0;
    const StillRequest request = p.share.capture();
    std::string name = capture_file_name(request.prefix, p.channel);
    // save_jpeg sets this itself when it runs. Without a decoder it stays 0, which StillResult
    // reads as a picture that could not be encoded.
    int error = name.empty() ? ENAMETOOLONG : 0;
    const bool saved =
        !name.empty() && decoder && save_jpeg(decoder, name.c_str(), frame, request.tags[size_t(p.channel)], &error);
    // Reported on failure too, since wait_for_stills counts reports and would otherwise run into
    // its timeout.
    p.share.still_done({p.channel, std::move(name), saved, error});
}

} // namespace

void update_display_size(VideoPane &p) {
    int w = 0, h = 0;
    if (!host_client_size(p.host_window, &w, &h) || (w == p.display_width && h == p.display_height))
        return;
    // With no window yet there is nothing to rebuild; the size is just noted.
    if (!p.window) {
        p.display_width = w;
        p.display_height = h;
        return;
    }
    // SDL never hears that a window of another program changed size, and its
    // renderer keeps drawing into the old size; a window made anew from the
    // host takes the new one.
    {
        DisplayLock lock(p.share);
        // Renderer and texture belong to the window, so they must go before it does.
        close_video_output(p);
        SDL_DestroyWindow(p.window);
        p.share.windows[p.channel] = nullptr;
        // Null here and in the share makes open_video_output below create a window instead of
        // resizing one.
        p.window = nullptr;
        p.texture_width = p.texture_height = 0;
        p.uploaded_serial = 0;
    }
    open_video_output(p);
}

bool open_video_output(VideoPane &p) {
    int w = 0, h = 0;
    host_client_size(p.host_window, &w, &h);
    DisplayLock lock(p.share);
    if (p.window) {
        SDL_SetWindowSize(p.window, w, h);
    } else {
        // A reference into the share: the window outlives this pane, and the next pane on the
        // channel with the same host takes it over.
        SDL_Window *&kept = p.share.windows[p.channel];
        // A pane replaced by the host needs a window of its own.
        if (kept && p.share.window_hosts[p.channel] != p.host_window) {
            SDL_DestroyWindow(kept);
            kept = nullptr;
        }
        if (!kept) {
            kept = SDL_CreateWindowFrom(reinterpret_cast<const void *>(p.host_window));
            p.share.window_hosts[p.channel] = p.host_window;
        }
        if (!kept)
            return false;
        // SDL reads this hint when a texture is created, so it has to be set before fit_texture
        // runs.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        p.window = kept;
        p.window_id = SDL_GetWindowID(kept);
        // open_shared_pane may return null, also for a host size of 0 by 0; make_renderer then
        // supplies an ordinary renderer.
        if (software_rendering_chosen())
            p.shared_pane = open_shared_pane(kept, w, h);
        p.renderer = p.shared_pane ? shared_pane_renderer(p.shared_pane) : make_renderer(kept);
    }
    if (!p.renderer)
        return false;
    p.display_width = w;
    p.display_height = h;
    return true;
}

// Destroys the texture before the renderer that owns it. A shared pane frees its own renderer, so
// the two branches must stay exclusive or it would be freed twice. No lock is taken here, and the
// window is left alone.
void close_video_output(VideoPane &p) {
    if (p.texture)
        SDL_DestroyTexture(p.texture);
    if (p.shared_pane)
        close_shared_pane(p.shared_pane);
    else if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.shared_pane = nullptr;
}

void allocate_picture(VideoPane &p, int slot_index) {
    p.queues.pictq.renew_frame(slot_index);
    if (!p.queues.abort_request.load())
        open_video_output(p);
    // Reached on abort and after a failed open as well, so the slot is marked in every case.
    p.queues.pictq.mark_allocated(slot_index);
}

bool draw_picture(VideoPane &p, const AVCodecContext *decoder) {
    const PictureSlot &vp = p.queues.pictq.read_slot();
    return draw_frame(p, decoder, {vp.frame, vp.width, vp.height, vp.sar_num, vp.sar_den, vp.serial});
}

// Draws without presenting; false means there is nothing new to present. A frame whose serial and
// size match the texture skips the upload, so a redraw for a new flip or brightness costs only the
// rendering.
bool draw_frame(VideoPane &p, const AVCodecContext *decoder, const PaneFrame &f) {
    if (p.queues.abort_request.load() || !f.frame || !f.frame->data[0])
        return false;
    // Comes before the renderer check, so a still can be saved from the decoded frame even when
    // the pane has no output.
    if (p.capture_request.load())
        take_capture(p, decoder, f.frame);
    if (!p.renderer)
        return false;
    DisplayRect r = picture_rect(p.display_left, p.display_top, p.display_width, p.display_height, f.width, f.height,
                                 f.sar_num, f.sar_den);
    SDL_Rect rect{r.x, r.y, r.w, r.h};
    // The two flags are separate bits; both together turn the picture by 180 degrees.
    int flip = (p.vflip.load() ? SDL_FLIP_VERTICAL : 0) | (p.mirror.load() ? SDL_FLIP_HORIZONTAL : 0);
    // Never larger than the frame: for a 640x360 rectangle, a 1920x1080 frame gets a 640x360
    // texture, while a 320x180 one keeps its size and is enlarged by the renderer.
    const int tex_w = std::min(f.frame->width, r.w), tex_h = std::min(f.frame->height, r.h);
    DisplayLock lock(p.share);
    wait_for_shared_panes(p.shared_pane); // the server may still be copying the last picture
    if (f.serial != p.uploaded_serial || tex_w != p.texture_width || tex_h != p.texture_height) {
        if (!fit_texture(p, f.frame, tex_w, tex_h) || !upload(p, f.frame))
            return false;
        p.uploaded_serial = f.serial;
    }
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopyEx(p.renderer, p.texture, nullptr, &rect, 0, nullptr, SDL_RendererFlip(flip));
    draw_brightness(p.renderer, rect, p.share.brightness.load());
    // Runs the batched commands now, so the drawing is paid for here and not in present_picture.
    SDL_RenderFlush(p.renderer);
    return true;
}

void present_picture(VideoPane &p) {
    DisplayLock lock(p.share);
    if (!p.renderer || p.queues.abort_request.load())
        return;
    if (p.shared_pane)
        put_shared_pane(p.shared_pane);
    else
        SDL_RenderPresent(p.renderer);
}

// One call covers the puts of other panes too; without a shared pane it does nothing.
void finish_presents(VideoPane &p) {
    DisplayLock lock(p.share);
    wait_for_shared_panes(p.shared_pane);
}

bool present_is_deferred(const VideoPane &p) {
    return p.shared_pane != nullptr;
}

// After a failed draw nothing is presented, and the window keeps what it showed.
void show_picture(VideoPane &p, const AVCodecContext *decoder) {
    if (draw_picture(p, decoder)) {
        present_picture(p);
        finish_presents(p);
    }
}

} // namespace dashview
