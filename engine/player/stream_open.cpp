// Opening and closing a channel's decoders.
#include "audio_output.h"
#include "channel_player.h"
#include "clocks.h"
#include "engine_core.h"
#include "player_threads.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace dashview {
namespace {

// Runs before avcodec_open2(), since the decoder reads these fields while it opens.
void apply_decoder_settings(AVCodecContext *dec, const AVCodec *codec, const EngineSettings &s) {
    dec->workaround_bugs = s.bug;
    int lowres = s.lowres;
    // A value the decoder cannot reach is lowered, not refused: lowres 3 with a max_lowres of 1 is
    // logged and becomes 1.
    if (lowres > codec->max_lowres) {
        av_log(dec, AV_LOG_INFO, "The maximum value for lowres supported by the decoder is %d\n", codec->max_lowres);
        lowres = codec->max_lowres;
    }
    dec->lowres = lowres;
    dec->idct_algo = s.idct;
    dec->skip_frame = AVDiscard(s.skipframe);
    dec->skip_idct = AVDiscard(s.skipidct);
    dec->skip_loop_filter = AVDiscard(s.skiploop);
    dec->error_concealment = s.ec;
    if (s.fast)
        dec->flags2 |= AV_CODEC_FLAG2_FAST;
}

// A name forced in the settings replaces the lookup by codec id altogether: if FFmpeg has no
// decoder of that name the result is null, with no fallback.
const AVCodec *find_decoder(const AVCodecContext *dec, const EngineSettings &s) {
    const std::string &forced = dec->codec_type == AVMEDIA_TYPE_VIDEO   ? s.vcodec
                                : dec->codec_type == AVMEDIA_TYPE_AUDIO ? s.acodec
                                                                        : s.scodec;
    if (!forced.empty())
        return avcodec_find_decoder_by_name(forced.c_str());
    return avcodec_find_decoder(dec->codec_id);
}

// The caller owns the returned context. Each failure frees it and gives null, so the caller has
// nothing to clean up.
AVCodecContext *open_decoder(ChannelPlayer &p, AVStream *st) {
    AVCodecContext *dec = avcodec_alloc_context3(nullptr);
    if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    // Packets keep the stream's time base, so the decoder has to be told it to interpret their
    // timestamps.
    dec->pkt_timebase = st->time_base;
    const AVCodec *codec = find_decoder(dec, p.core.settings);
    if (!codec) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    apply_decoder_settings(dec, codec, p.core.settings);
    AVDictionary *opts = nullptr;
    for (const auto &[k, v] : p.core.settings.codec_opts)
        av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    // A thread count given in the codec options wins over this default.
    if (!av_dict_get(opts, "threads", nullptr, 0))
        av_dict_set(&opts, "threads", "auto", 0);
    int err = avcodec_open2(dec, codec, &opts);
    if (err >= 0) {
        // avcodec_open2() leaves the entries it did not recognise in `opts`, so a misspelt option
        // fails the open instead of being dropped silently.
        if (const AVDictionaryEntry *left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
            err = AVERROR_OPTION_NOT_FOUND;
        }
    }
    av_dict_free(&opts);
    if (err < 0)
        avcodec_free_context(&dec);
    return dec;
}

} // namespace

int open_stream(ChannelPlayer &p, int index) {
    AVFormatContext *ic = p.input;
    if (index < 0 || unsigned(index) >= ic->nb_streams)
        return -1;
    AVStream *st = ic->streams[index];
    AVCodecContext *dec = open_decoder(p, st);
    if (!dec)
        return -1;
    // The player's audio fields are filled in first because open_audio_stream() is given nothing
    // but the player. If it fails, the stream is discarded again and its index goes back to -1,
    // which open_streams() reads as no audio.
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        p.audio_dec = dec;
        p.audio_st = st;
        p.audio_stream = index;
        st->discard = AVDISCARD_DEFAULT;
        if (open_audio_stream(p) < 0) {
            close_audio_stream(p);
            st->discard = AVDISCARD_ALL;
            p.audio_stream = -1;
            p.audio_st = nullptr;
            return -1;
        }
        return 0;
    }
    if (dec->codec_type != AVMEDIA_TYPE_VIDEO) {
        avcodec_free_context(&dec);
        return -1;
    }
    p.video_dec = dec;
    p.video_st = st;
    AVRational rate = av_guess_frame_rate(ic, st, nullptr);
    // The inverse of the frame rate: 25/1 gives 0.04 s. An unknown rate gives 0 rather than a
    // division by zero.
    p.frame_duration_s = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
    p.video_stream = index;
    st->discard = AVDISCARD_DEFAULT;
    // The clock has no value until the first picture is timed, so that no
    // position is reported for a slot that shows nothing yet.
    p.frame_timer = now_seconds();
    p.video_current.pts = NAN;
    p.video_current.drift = NAN;
    p.videoq.start();
    // The thread may run at once, so the decoder, stream index, clock and queue are all set up
    // before it is created.
    p.video_thread = SDL_CreateThread(run_video_thread, "video_thread", &p);
    if (!p.video_thread) {
        p.videoq.abort();
        st->discard = AVDISCARD_ALL;
        p.video_stream = -1;
        p.video_st = nullptr;
        return -1;
    }
    return 0;
}

// Callers check that the index is not negative: -1 would match a stream that is not open.
void close_stream(ChannelPlayer &p, int index) {
    if (index == p.video_stream) {
        // The order matters: the queue is aborted and the picture queue signalled so that a
        // waiting video thread can wake up and end, and only then is it joined. Flushing comes
        // after the join, when that thread can no longer touch the packets.
        p.videoq.abort();
        p.pictq.signal();
        SDL_WaitThread(p.video_thread, nullptr);
        p.video_thread = nullptr;
        p.videoq.flush();
        p.video_stream = -1;
    } else if (index == p.audio_stream) {
        close_audio_stream(p);
        p.audio_stream = -1;
    } else {
        return;
    }
    // Needs the input still open, which is why close_input() closes the streams before the file.
    p.input->streams[index]->discard = AVDISCARD_ALL;
}

} // namespace dashview
