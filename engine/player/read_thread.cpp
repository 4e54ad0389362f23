// The demuxing thread of a channel: opens the input through the card input
// bridge, chooses and opens the streams, then reads packets into the queues,
// carrying out seeks and pauses, until the player closes.
#include "bridge_avio.h"
#include "channel_player.h"
#include "engine_core.h"
#include "engine_events.h"
#include "player_threads.h"
#include "trip_input.h"
#include "unfinished_mp4.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

namespace dashview {
namespace {

constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMinFrames = 5;

int interrupted(void *opaque) {
    return static_cast<ChannelPlayer *>(opaque)->abort_request.load();
}

bool is_realtime(const AVFormatContext *ic) {
    const char *name = ic->iformat->name;
    if (!strcmp(name, "rtp") || !strcmp(name, "rtsp") || !strcmp(name, "sdp"))
        return true;
    return ic->pb && ic->url && (!strncmp(ic->url, "rtp:", 4) || !strncmp(ic->url, "udp:", 4));
}

void wait_for_room(ChannelPlayer &p) {
    SDL_LockMutex(p.wait_mutex);
    SDL_CondWaitTimeout(p.continue_read, p.wait_mutex, 10);
    SDL_UnlockMutex(p.wait_mutex);
}

bool queue_full(const ChannelPlayer &p) {
    auto enough = [](const PacketQueue &q, int stream) {
        return stream < 0 || q.aborted() || q.packet_count() > kMinFrames;
    };
    return p.videoq.byte_size() + p.audioq.byte_size() + p.subtitleq.byte_size() > kMaxQueueBytes ||
           (enough(p.audioq, p.audio_stream) && enough(p.videoq, p.video_stream) &&
            enough(p.subtitleq, p.subtitle_stream));
}

// What a card or drive taken away answers; a missing or damaged file never
// does.
bool is_gone_error(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == ENOMEDIUM;
}

// The errno of a failed read of the input, or 0. FFmpeg marks the end of
// the input for a failed read too: only this tells the two apart.
int input_error(const ChannelPlayer &p) {
    const AVIOContext *io = p.input_io;
    return io && io->error < 0 && io->error != AVERROR_EOF ? AVUNERROR(io->error) : 0;
}

// Opens the input; false after logging why.
bool open_input(ChannelPlayer &p) {
    p.input = avformat_alloc_context();
    if (!p.input)
        return false;
    p.input->interrupt_callback = {interrupted, &p};
    p.input_io = open_bridge_avio(p.path.c_str(), *p.source);
    const int open_error = errno;
    if (!p.input_io && is_gone_error(open_error))
        p.read_error = open_error;
    int err = p.input_io ? 0 : AVERROR(p.read_error.load() ? p.read_error.load() : ENOENT);
    AVDictionary *opts = nullptr;
    for (const auto &[k, v] : p.core.settings.format_opts)
        av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    if (!err) {
        p.input->pb = p.input_io;
        const AVInputFormat *forced =
            p.core.settings.f.empty() ? nullptr : av_find_input_format(p.core.settings.f.c_str());
        err = avformat_open_input(&p.input, p.path.c_str(), forced, &opts);
    }
    if (err < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(err, text, sizeof text);
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", p.path.c_str(), text);
        if (const int error = input_error(p))
            p.read_error = error;
        if (p.input_io && !p.read_error.load())
            p.unfinished_input = IsUnfinishedMp4(p.path.c_str(), *p.source);
        av_dict_free(&opts);
        avformat_free_context(p.input); // null after a failed open
        p.input = nullptr;
        return false;
    }
    const AVDictionaryEntry *left = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (left) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        av_dict_free(&opts);
        return false;
    }
    av_dict_free(&opts);
    p.input_open = true;
    return true;
}

bool read_stream_info(ChannelPlayer &p) {
    AVFormatContext *ic = p.input;
    if (p.core.settings.genpts)
        ic->flags |= AVFMT_FLAG_GENPTS;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        std::fprintf(stderr, "%s: could not find codec parameters\n", p.path.c_str());
        p.read_error = input_error(p);
        return false;
    }
    int64_t ms = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1000;
    // In a trip the channel lasts until its last file ends on the trip's timeline.
    if (const TripTimeline *trip = p.core.trip.get(); trip && trip->slot_count() > 1)
        ms = trip->channel_end_us(p.channel) / 1000;
    p.own_duration = ms;
    p.start_time_us = ic->start_time;
    if (p.core.reports)
        p.core.reports->channel_opened(p.channel, ms);
    if (ic->pb)
        ic->pb->eof_reached = 0;
    if (const auto &ss = p.core.settings.ss) {
        int64_t ts = *ss + (ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
        if (avformat_seek_file(ic, -1, INT64_MIN, ts, INT64_MAX, 0) < 0)
            std::fprintf(stderr, "%s: could not seek to position %0.3f\n", p.path.c_str(), double(ts) / AV_TIME_BASE);
    }
    return true;
}

// Chooses and opens the streams; false when nothing can be played.
bool open_streams(ChannelPlayer &p) {
    AVFormatContext *ic = p.input;
    EngineSettings &s = p.core.settings;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    int video = s.vn ? -1 : av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, s.vst, -1, nullptr, 0);
    int audio = p.audio_disabled ? -1 : av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, s.ast, video, nullptr, 0);
    p.show_mode = s.showmode;
    if (audio >= 0)
        open_stream(p, audio);
    int video_opened = video >= 0 ? open_stream(p, video) : -1;
    p.refresh_thread = SDL_CreateThread(run_refresh_thread, "refresh_thread", &p);
    if (p.show_mode.load() == -1)
        p.show_mode = video_opened >= 0 ? 0 : 2;
    if (p.video_stream < 0 && p.audio_stream < 0) {
        if (p.core.reports)
            p.core.reports->channel_message("could not open codecs");
        return false;
    }
    if (s.infbuf() < 0 && is_realtime(ic))
        s.switch_infbuf_on();
    return true;
}

void carry_out_seek(ChannelPlayer &p, TripInput &trip, bool *eof) {
    int requests = p.seek_request.load();
    const int generation = p.seek_generation.load();
    const int64_t target = p.seek_target, rel = p.seek_rel;
    const int64_t min = rel > 0 ? target - rel + 2 : INT64_MIN;
    const int64_t max = rel < 0 ? target - rel - 2 : INT64_MAX;
    // The end read before the jump is not the end of what follows it: left
    // set, it would make the slot look drained while the landing is queued.
    p.end_of_input = 0;
    if (trip.seek(min, target, max, p.seek_flags) < 0)
        throw AVERROR(EIO);            // the channel ends
    p.flushed_generation = generation; // before the marker the decoder takes it from
    if (p.audio_stream >= 0)
        p.audioq.flush_and_mark();
    if (p.video_stream >= 0)
        p.videoq.flush_and_mark();
    // A request made meanwhile stays pending and is carried out next.
    p.seek_request.compare_exchange_strong(requests, 0);
    *eof = false;
}

// At the end of the input: drain the decoders, then idle (or loop).
void idle_at_end(ChannelPlayer &p, AVPacket *pkt, bool *eof) {
    if (p.video_stream >= 0) {
        pkt->stream_index = p.video_stream;
        p.videoq.put(pkt);
    }
    if (p.audio_stream >= 0 && (p.audio_dec->codec->capabilities & AV_CODEC_CAP_DELAY)) {
        pkt->stream_index = p.audio_stream;
        p.audioq.put(pkt);
    }
    SDL_Delay(10);
    if (p.audioq.byte_size() + p.videoq.byte_size() + p.subtitleq.byte_size() == 0) {
        if (p.core.settings.loop_again())
            p.request_seek(p.core.settings.ss.value_or(0));
        else if (p.core.settings.autoexit)
            throw int(AVERROR_EOF);
    }
    *eof = false;
}

bool in_play_range(const ChannelPlayer &p, const AVPacket *pkt) {
    const auto &t = p.core.settings.t;
    if (!t)
        return true;
    const AVStream *st = p.input->streams[pkt->stream_index];
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int64_t ts = pkt->pts == AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    double since = double(ts - start) * av_q2d(st->time_base) - double(p.core.settings.ss.value_or(0)) / 1000000;
    return since <= double(*t) / 1000000;
}

void report_read_failure(ChannelPlayer &p, int error) {
    p.read_error = error;
    std::fprintf(stderr, "%s: reading failed: %s\n", p.path.c_str(), std::strerror(error));
    if (p.core.reports)
        p.core.reports->channel_read_failed(p.channel, error);
}

// Returns false when reading stopped on an I/O error.
bool read_loop(ChannelPlayer &p, TripInput &trip) {
    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        throw int(AVERROR(ENOMEM));
    bool eof = false;
    try {
        while (!p.abort_request.load()) {
            if (p.paused.load() != p.last_paused) {
                p.last_paused = p.paused.load();
                p.read_pause_result = p.last_paused ? av_read_pause(p.input) : av_read_play(p.input);
            }
            if (p.seek_request.load())
                carry_out_seek(p, trip, &eof);
            if (p.core.settings.infbuf() < 1 && queue_full(p)) {
                wait_for_room(p);
                continue;
            }
            if (eof) {
                idle_at_end(p, pkt, &eof);
                continue;
            }
            int ret = trip.read(pkt);
            if (ret < 0) {
                // Checked first: taken for the end, a failure would let the slot end
                // and the next recording start on a card that is gone.
                if (const int error = trip.io_error()) {
                    report_read_failure(p, error);
                    av_packet_free(&pkt);
                    return false;
                }
                if (ret == AVERROR_EOF) {
                    eof = true;
                    p.end_of_input = 1;
                }
                wait_for_room(p);
                continue;
            }
            if (pkt->stream_index == p.audio_stream && in_play_range(p, pkt))
                p.audioq.put(pkt);
            else if (pkt->stream_index == p.video_stream && in_play_range(p, pkt))
                p.videoq.put(pkt);
            else
                av_packet_unref(pkt);
        }
    } catch (...) {
        av_packet_free(&pkt);
        throw;
    }
    av_packet_free(&pkt);
    return true;
}

void close_input(ChannelPlayer &p) {
    p.seek_to_target = 0;
    if (p.audio_stream >= 0)
        close_stream(p, p.audio_stream);
    if (p.video_stream >= 0)
        close_stream(p, p.video_stream);
    p.input_open = false;
    avformat_close_input(&p.input);
    close_bridge_avio(&p.input_io);
}

} // namespace

int run_read_thread(void *opaque) {
    ChannelPlayer &p = *static_cast<ChannelPlayer *>(opaque);
    p.wait_mutex = SDL_CreateMutex();
    const TripTimeline own_slot = single_slot_timeline(
        {p.channel == 0 ? p.path : "", p.channel == 1 ? p.path : "", p.channel == 2 ? p.path : ""});
    bool failed = !p.wait_mutex || !open_input(p) || !read_stream_info(p) || !open_streams(p);
    p.open_state = failed ? -1 : 1;
    if (!failed) {
        std::optional<TripInput> trip;
        try {
            trip.emplace(p, p.core.trip ? *p.core.trip : own_slot, p.first_slot);
            if (!read_loop(p, *trip)) {
                while (!p.abort_request.load()) // an I/O error: idle until closed
                    SDL_Delay(100);
            }
        } catch (int) {
            failed = true;
            if (const int error = trip ? trip->io_error() : input_error(p)) // a seek that found the card gone
                report_read_failure(p, error);
        }
    }
    close_input(p);
    if (failed)
        post_engine_event(EVT_CHANNEL_END, p.channel, 0, &p);
    SDL_DestroyMutex(p.wait_mutex);
    p.wait_mutex = nullptr;
    return 0;
}

} // namespace dashview
