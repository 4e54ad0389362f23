// The video decoding thread of a channel: packets from the video queue are
// decoded, time-stamped and handed to the picture queue. The picture is
// uploaded to the screen later, on the engine thread, when it is shown.
#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"
#include "engine_events.h"
#include "engine_figures.h"
#include "player_threads.h"
#include "playback_speed.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace dashview {
namespace {

struct VideoDecoder {
    ChannelPlayer &p;
    AVPacket *pkt;
    AVFrame *passed; // the last picture passed unseen on the way to a target
    bool holding = false;
    double passed_pts = 0;
    bool receiving = false; // the last packet may still give pictures
    bool drained = false;   // the decoder gave its last picture of the input

    // 1 with a picture in `frame` and its timestamp, 0 for none yet, -1 when
    // the queue was aborted.
    int get_picture(AVFrame *frame, int64_t *ts) {
        if (receiving && receive(frame, ts))
            return 1;
        receiving = false;
        if (p.videoq.get(pkt) < 0)
            return -1;
        if (FlushMarker::is(pkt)) {
            flush();
            return 0;
        }
        if (passes_over(pkt)) {
            av_packet_unref(pkt);
            return 0;
        }
        // An empty packet at the end of the input drains the delayed pictures.
        int err = avcodec_send_packet(p.video_dec, pkt->data || pkt->size ? pkt : nullptr);
        av_packet_unref(pkt);
        if (err < 0 && err != AVERROR_EOF)
            return 0; // a packet that fails to decode is skipped
        receiving = true;
        return receive(frame, ts) ? 1 : 0;
    }

    bool receive(AVFrame *frame, int64_t *ts) {
        const int err = avcodec_receive_frame(p.video_dec, frame);
        drained = err == AVERROR_EOF;
        if (err < 0)
            return false;
        int64_t t = p.core.settings.drp == 1   ? frame->pts
                    : p.core.settings.drp == 0 ? frame->pkt_dts
                                               : frame->best_effort_timestamp;
        *ts = t;
        return true;
    }

    // Too fast to decode every picture, or behind the master, only key
    // frames are decoded: a picture left out is then never a reference of
    // one decoded. A jump's landing needs every picture up to its target.
    bool passes_over(const AVPacket *packet) const {
        if (p.seek_to_target.load())
            return false;
        if (packet->flags & AV_PKT_FLAG_KEY) {
            p.catch_up = 0;
            return false;
        }
        return p.catch_up.load() || fast_forward(p.core.speed_factor.load());
    }

    // Keeps the picture `passes_unseen` dropped: a target past the end of
    // the input lands on it.
    void hold(AVFrame *frame, double pts) {
        av_frame_unref(passed);
        av_frame_move_ref(passed, frame);
        passed_pts = pts;
        holding = true;
    }

    void release() {
        av_frame_unref(passed);
        holding = false;
    }

    void flush() {
        release();
        p.picture_window.clear();
        p.catch_up = 0;
        drained = false; // a jump after the end is a new input
        p.decoding_generation = p.flushed_generation.load();
        avcodec_flush_buffers(p.video_dec);
        p.pictq.skip_all_and_drain(p.videoq);
        PictureQueue::Guard g(p.pictq);
        p.last_frame_pts = NAN;
        p.video_current_pos = -1;
        p.last_frame_duration = 0;
        p.frame_timer = now_seconds();
        p.last_dropped_pts = NAN;
    }
};

// The duration of one picture, for pictures without a timestamp.
double frame_duration(const ChannelPlayer &p, const AVFrame *frame) {
    AVRational rate = av_guess_frame_rate(p.input, p.video_st, nullptr);
    double d = rate.num && rate.den ? av_q2d(av_inv_q(rate)) : 0;
    return d + frame->repeat_pict * d * 0.5;
}

// The picture's time, seconds: its own, or for a picture without one (NAN)
// the end of the last. A picture at 0 has one: taken for none, the first
// picture after a jump back to the start got the time of the jump's origin
// and could never be landed on.
double stamp_picture(ChannelPlayer &p, const AVFrame *frame, double pts) {
    if (std::isnan(pts))
        pts = p.video_clock;
    else
        p.video_clock = pts;
    p.video_clock += frame_duration(p, frame);
    return pts;
}

// On the way to a seek's target the pictures before it are dropped here,
// unconverted: queued, each would wait for a refresh on the engine thread
// only to be passed over unseen. Pictures decoded before the latest jump
// are left to the refresh, which tells them apart.
bool passes_unseen(ChannelPlayer &p, double pts) {
    if (!p.seek_to_target.load() || p.decoding_generation != p.seek_generation.load() ||
        !before_target(p.landing(), std::llround(pts * 1000)))
        return false;
    PictureQueue::Guard g(p.pictq);
    pass_video_clock(p, pts * p.core.speed_factor.load());
    return true;
}

// The landing the decoder owed to the current seek is made (or cannot be).
void landing_made(ChannelPlayer &p) {
    int due = p.decoding_generation;
    p.landing_due.compare_exchange_strong(due, -1);
}

int queue_picture(ChannelPlayer &p, AVFrame *frame, double pts, int64_t pos, bool last = false) {
    if (!p.pictq.wait_for_room(p.videoq))
        return -1;
    const int index = p.pictq.write_index();
    PictureSlot &vp = p.pictq.slot(index);
    AVRational sar = av_guess_sample_aspect_ratio(p.input, p.video_st, frame);
    vp.sar_num = sar.num;
    vp.sar_den = sar.den;
    {
        PictureQueue::Guard g(p.pictq);
        if (!vp.frame || vp.reallocate || !vp.allocated || vp.width != frame->width || vp.height != frame->height) {
            vp.allocated = 0;
            vp.reallocate = 0;
            vp.width = frame->width;
            vp.height = frame->height;
            post_engine_event(EVT_ALLOC_PICTURE, p.channel, index, &p);
            p.pictq.wait_until(g, [&] { return vp.allocated || p.videoq.aborted(); });
            // A closing player's request is dropped with its other events.
            if (p.videoq.aborted())
                return -1;
        }
    }
    if (!vp.frame)
        return -1;
    double factor = p.core.speed_factor.load();
    vp.pts = factor * pts;
    vp.pos = pos;
    vp.skip = 0;
    vp.speed_factor = factor;
    vp.serial = ++p.picture_serial;
    vp.seek_generation = p.decoding_generation;
    vp.last_of_input = last;
    av_frame_unref(vp.frame);
    av_frame_move_ref(vp.frame, frame);
    p.pictq.push();
    note_decoded(p, pts);
    landing_made(p);
    // A seek's target is shown as soon as it is decoded, not at the next tick.
    if (p.seek_to_target.load() && !p.refresh_pending.exchange(1) && !post_engine_event(EVT_REFRESH, p.channel, 0, &p))
        p.refresh_pending = 0;
    return 0;
}

// A target past the end of the input is never reached: the channel lands
// on the last picture instead, so that a jump forward near the end stays
// paused there rather than ending the recording.
int land_on_last(VideoDecoder &d) {
    ChannelPlayer &p = d.p;
    int ret = 0;
    if (d.holding && p.seek_to_target.load() && p.decoding_generation == p.seek_generation.load())
        ret = queue_picture(p, d.passed, d.passed_pts, d.passed->pkt_pos, true);
    d.release();
    landing_made(p); // also with nothing to land on: the channel then ends
    return ret;
}

} // namespace

int run_video_thread(void *opaque) {
    ChannelPlayer &p = *static_cast<ChannelPlayer *>(opaque);
    AVFrame *frame = av_frame_alloc();
    AVFrame *passed = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    if (!frame || !passed || !pkt) {
        av_frame_free(&frame);
        av_frame_free(&passed);
        av_packet_free(&pkt);
        return 0;
    }
    VideoDecoder decoder{p, pkt, passed};
    const double time_base = av_q2d(p.video_st->time_base);
    for (;;) {
        while (p.paused.load() && !p.videoq.aborted())
            SDL_Delay(10);
        if (p.videoq.aborted())
            break;
        int64_t ts = AV_NOPTS_VALUE;
        int got = decoder.get_picture(frame, &ts);
        if (got < 0)
            break;
        if (got == 0) {
            if (decoder.drained && land_on_last(decoder) < 0)
                break;
            continue;
        }
        const double pts = stamp_picture(p, frame, ts == AV_NOPTS_VALUE ? NAN : double(ts) * time_base);
        p.picture_window.keep(frame, pts, p.frame_duration_s);
        if (p.core.stats.enabled.load())
            p.core.stats.kept_bytes[p.channel] = (long long)p.picture_window.bytes();
        if (passes_unseen(p, pts)) {
            decoder.hold(frame, pts);
            continue;
        }
        decoder.release();
        if (queue_picture(p, frame, pts, frame->pkt_pos) < 0)
            break;
        av_frame_unref(frame);
    }
    avcodec_flush_buffers(p.video_dec);
    av_packet_free(&pkt);
    av_frame_free(&passed);
    av_frame_free(&frame);
    return 0;
}

} // namespace dashview
