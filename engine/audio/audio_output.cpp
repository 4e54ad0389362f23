#include "audio_output.h"

#include "audio_fallback.h"
#include "flush_marker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dashview {

AudioChannel::AudioChannel(ChannelQueues &channel_queues, bool plays_sound, SyncType sync, int volume)
    : queues(channel_queues), sync_type(int(sync)), muted(!plays_sound), audio_volume(mixer_volume(volume)) {}

int mixer_volume(int volume) {
    return std::clamp(std::clamp(volume, 0, 100) * SDL_MIX_MAXVOLUME / 100, 0, SDL_MIX_MAXVOLUME);
}

int next_channel_count(int channels) {
    // Indexed by the refused count; anything above 7 falls back like 7.
    static constexpr int kNext[] = {0, 0, 1, 6, 2, 6, 4, 6};
    if (channels < 0)
        return 0;
    return kNext[std::min(channels, 7)];
}

namespace {

constexpr int kDeviceSamples = 1024;
constexpr int kDriftMeasurements = 20;    // averaged before any correction
constexpr double kUnrelatedClocks = 10.0; // s: too far apart to correct
constexpr int kMaxCorrectionPercent = 10;

void default_layout(AVChannelLayout *layout, int channels) {
    av_channel_layout_uninit(layout);
    av_channel_layout_default(layout, channels);
}

// The default layout without the stereo-downmix pair, which no device plays.
void device_layout(AVChannelLayout *layout, int channels) {
    default_layout(layout, channels);
    if (layout->order != AV_CHANNEL_ORDER_NATIVE)
        return;
    const uint64_t mask = layout->u.mask & ~(AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT);
    if (mask != layout->u.mask)
        av_channel_layout_from_mask(layout, mask);
}

void copy_params(AudioParams &dst, const AudioParams &src) {
    AVChannelLayout layout{};
    av_channel_layout_copy(&layout, &src.layout);
    av_channel_layout_uninit(&dst.layout);
    dst = src;
    dst.layout = layout;
}

// Closes the device on the paths that refuse what SDL granted, so the next
// open is not turned away as "already opened".
int refuse_device(AudioChannel &p, AVChannelLayout *layout) {
    SDL_CloseAudio();
    p.audio.device_open = false;
    av_channel_layout_uninit(layout);
    return -1;
}

// The wanted layout adjusted to SDL_AUDIO_CHANNELS and to what a device can
// be asked for.
void wanted_device_layout(const AVChannelLayout *wanted, AVChannelLayout *layout) {
    int channels = 0;
    if (wanted && av_channel_layout_copy(layout, wanted) == 0)
        channels = layout->nb_channels;
    if (const char *env = SDL_getenv("SDL_AUDIO_CHANNELS")) {
        channels = std::atoi(env);
        default_layout(layout, channels);
    }
    if (layout->order == AV_CHANNEL_ORDER_UNSPEC || layout->nb_channels != channels)
        device_layout(layout, channels);
}

} // namespace

int open_audio(AudioChannel &p, const AVChannelLayout *wanted_layout, int wanted_rate, AudioParams *target) {
    AVChannelLayout layout{};
    wanted_device_layout(wanted_layout, &layout);
    if (wanted_rate <= 0 || layout.nb_channels <= 0 || layout.nb_channels > 255) {
        std::fprintf(stderr, "Invalid sample rate or channel count!\n");
        av_channel_layout_uninit(&layout);
        return -1;
    }
    SDL_AudioSpec wanted{}, granted{};
    wanted.channels = static_cast<Uint8>(layout.nb_channels);
    wanted.freq = wanted_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.silence = 0;
    wanted.samples = kDeviceSamples;
    wanted.callback = audio_callback;
    wanted.userdata = &p;
    while (SDL_OpenAudio(&wanted, &granted) < 0) {
        std::fprintf(stderr, "SDL_OpenAudio (%d channels): %s\n", wanted.channels, SDL_GetError());
        wanted.channels = static_cast<Uint8>(next_channel_count(wanted.channels));
        if (!wanted.channels) {
            std::fprintf(stderr, "No more channel combinations to try, audio open failed\n");
            av_channel_layout_uninit(&layout);
            return -1;
        }
        default_layout(&layout, wanted.channels);
    }
    p.audio.device_open = true;
    if (granted.format != AUDIO_S16SYS) {
        std::fprintf(stderr, "SDL advised audio format %d is not supported!\n", granted.format);
        return refuse_device(p, &layout);
    }
    if (granted.channels != wanted.channels) {
        default_layout(&layout, granted.channels);
        if (layout.order != AV_CHANNEL_ORDER_NATIVE) {
            std::fprintf(stderr, "SDL advised channel count %d is not supported!\n", granted.channels);
            return refuse_device(p, &layout);
        }
    }
    target->fmt = AV_SAMPLE_FMT_S16;
    target->freq = granted.freq;
    av_channel_layout_uninit(&target->layout);
    target->layout = layout; // ownership moves to the target
    target->channels = granted.channels;
    target->frame_size = av_samples_get_buffer_size(nullptr, granted.channels, 1, target->fmt, 1);
    target->bytes_per_sec = av_samples_get_buffer_size(nullptr, granted.channels, target->freq, target->fmt, 1);
    if (target->frame_size <= 0 || target->bytes_per_sec <= 0) {
        std::fprintf(stderr, "av_samples_get_buffer_size failed\n");
        SDL_CloseAudio();
        p.audio.device_open = false;
        return -1;
    }
    return static_cast<int>(granted.size);
}

int open_audio_stream(AudioChannel &p) {
    AudioState &a = p.audio;
    if (!p.audio_dec)
        return -1;
    const int size = open_audio(p, &p.audio_dec->ch_layout, p.audio_dec->sample_rate, &a.target);
    if (size < 0)
        return -1;
    a.device_buffer_size = size;
    copy_params(a.source, a.target);
    a.buffer = nullptr;
    a.buffer_size = a.buffer_index = 0;
    a.diff_average_coefficient = std::exp(std::log(0.01) / kDriftMeasurements);
    a.diff_average_count = 0;
    a.diff_cumulated = 0;
    // Corrections smaller than what the device buffers would not be heard.
    a.diff_threshold = 2.0 * a.device_buffer_size / a.target.bytes_per_sec;
    if (!a.packet)
        a.packet = av_packet_alloc();
    if (!a.packet_rest)
        a.packet_rest = av_packet_alloc();
    if (!a.decoded_frame)
        a.decoded_frame = av_frame_alloc();
    if (!a.conversion_buffer)
        a.conversion_buffer = static_cast<uint8_t *>(av_malloc(AudioState::kConversionBufferSize));
    if (!a.packet || !a.packet_rest || !a.decoded_frame || !a.conversion_buffer) {
        close_audio_stream(p);
        return -1;
    }
    av_packet_unref(a.packet);
    av_packet_unref(a.packet_rest);
    a.packet_fresh = false;
    a.decoder_drained = false;
    p.queues.audioq.start();
    SDL_PauseAudio(0);
    return 0;
}

void close_audio_stream(AudioChannel &p) {
    AudioState &a = p.audio;
    // Aborting first wakes a callback blocked on the queue, so closing the
    // device (which waits for the callback) cannot hang.
    p.queues.audioq.abort();
    if (a.device_open) {
        SDL_CloseAudio();
        a.device_open = false;
    }
    p.queues.audioq.flush();
    av_packet_free(&a.packet);
    av_packet_free(&a.packet_rest);
    swr_free(&a.resampler);
    av_freep(&a.conversion_buffer);
    av_frame_free(&a.decoded_frame);
    a.buffer = nullptr;
    a.buffer_size = a.buffer_index = 0;
    a.packet_fresh = false;
    a.decoder_drained = false;
    av_channel_layout_uninit(&a.source.layout);
    av_channel_layout_uninit(&a.target.layout);
}

void audio_callback(void *opaque, Uint8 *stream, int len) {
    auto &p = *static_cast<AudioChannel *>(opaque);
    AudioState &a = p.audio;
    const int frame_size = a.target.frame_size;
    const int64_t callback_time = av_gettime_relative();
    while (len > 0) {
        if (a.buffer_index >= a.buffer_size) {
            double pts = 0;
            const int size = decode_audio(p, &pts);
            if (size < 0) {
                a.buffer = a.silence_buffer;
                a.buffer_size = AudioState::kSilenceBufferSize / frame_size * frame_size;
            } else {
                a.buffer_size = static_cast<unsigned>(size);
            }
            a.buffer_index = 0;
        }
        const int chunk = static_cast<int>(std::min<unsigned>(a.buffer_size - a.buffer_index, len));
        // At any speed but normal the sound would be out of step: keep it quiet.
        const bool audible = !p.muted && a.buffer && p.speed_factor() == 1.0;
        const int volume = p.audio_volume.load();
        if (audible && volume == SDL_MIX_MAXVOLUME) {
            std::memcpy(stream, a.buffer + a.buffer_index, chunk);
        } else {
            std::memset(stream, 0, chunk);
            if (audible)
                SDL_MixAudioFormat(stream, a.buffer + a.buffer_index, AUDIO_S16SYS, chunk, volume);
        }
        len -= chunk;
        stream += chunk;
        a.buffer_index += chunk;
    }
    a.write_buffer_size = static_cast<int>(a.buffer_size - a.buffer_index);
    // What is heard now was decoded before the device's two buffers and the
    // part of ours not yet handed over.
    const double pts =
        a.clock - static_cast<double>(2 * a.device_buffer_size + a.write_buffer_size) / a.target.bytes_per_sec;
    p.audio_current.pts = pts;
    p.audio_current.drift = pts - callback_time / 1e6;
}

int synchronise_audio(AudioChannel &p, int sample_count) {
    if (p.sync_type != static_cast<int>(SyncType::kVideoMaster) || !p.has_video())
        return sample_count;
    AudioState &a = p.audio;
    const double diff = p.audio_clock() - p.master_clock();
    if (std::isnan(diff) || diff >= kUnrelatedClocks) {
        a.diff_average_count = 0;
        a.diff_cumulated = 0;
        return sample_count;
    }
    a.diff_cumulated = diff + a.diff_average_coefficient * a.diff_cumulated;
    if (a.diff_average_count < kDriftMeasurements) {
        // Too few measurements for a trustworthy average.
        a.diff_average_count++;
        return sample_count;
    }
    const double average = a.diff_cumulated * (1.0 - a.diff_average_coefficient);
    if (std::fabs(average) < a.diff_threshold)
        return sample_count;
    const int least = sample_count * (100 - kMaxCorrectionPercent) / 100;
    const int most = sample_count * (100 + kMaxCorrectionPercent) / 100;
    // Clamped as a double: a huge difference must not overflow the int.
    const double change = std::clamp(diff * a.source.freq, double(least - sample_count), double(most - sample_count));
    return sample_count + static_cast<int>(change);
}

namespace {

// Hands the packet to the decoder. The end-of-input packet is sent once, as
// FFmpeg's drain request; after that the decoder takes nothing more until
// the next flush marker.
void send_packet(AudioChannel &p) {
    AudioState &a = p.audio;
    a.packet_fresh = false;
    if (a.decoder_drained)
        return;
    const bool end_of_input = !a.packet_rest->data && a.packet_rest->size == 0;
    const int ret = avcodec_send_packet(p.audio_dec, end_of_input ? nullptr : a.packet_rest);
    if (end_of_input || ret == AVERROR_EOF)
        a.decoder_drained = true;
}

// 1 a frame is in decoded_frame, 0 a packet is needed, -1 paused or closing.
int next_frame(AudioChannel &p) {
    AudioState &a = p.audio;
    for (;;) {
        if (p.queues.paused || p.queues.abort_request)
            return -1;
        const int ret = avcodec_receive_frame(p.audio_dec, a.decoded_frame);
        if (ret >= 0)
            return 1;
        if (ret == AVERROR_EOF)
            a.decoder_drained = true;
        if (ret != AVERROR(EAGAIN) || !a.packet_fresh) {
            // A decoding error drops the rest of the packet.
            a.packet_fresh = false;
            return 0;
        }
        send_packet(p);
    }
}

// Takes the next packet from the queue into packet_rest; -1 paused or closing.
int next_packet(AudioChannel &p) {
    AudioState &a = p.audio;
    av_packet_unref(a.packet_rest);
    a.packet_fresh = false;
    for (;;) {
        if (p.queues.paused || p.queues.abort_request || p.queues.audioq.aborted())
            return -1;
        if (p.queues.audioq.packet_count() == 0 && p.queues.continue_read)
            SDL_CondSignal(p.queues.continue_read); // let the demuxer read on
        if (p.queues.audioq.get(a.packet) < 0)
            return -1;
        if (FlushMarker::is(a.packet)) {
            a.in_step = false;
            avcodec_flush_buffers(p.audio_dec);
            a.decoder_drained = false;
            continue;
        }
        if (a.packet->pts != AV_NOPTS_VALUE)
            a.clock = av_q2d(p.audio_st->time_base) * a.packet->pts;
        av_packet_move_ref(a.packet_rest, a.packet);
        a.packet_fresh = true;
        return 0;
    }
}

bool source_matches(const AudioParams &source, const AVFrame *frame) {
    return frame->format == source.fmt && frame->sample_rate == source.freq &&
           av_channel_layout_compare(&frame->ch_layout, &source.layout) == 0;
}

bool make_resampler(AudioState &a, AVFrame *f) {
    swr_free(&a.resampler);
    const auto format = static_cast<AVSampleFormat>(f->format);
    if (swr_alloc_set_opts2(&a.resampler, &a.target.layout, a.target.fmt, a.target.freq, &f->ch_layout, format,
                            f->sample_rate, 0, nullptr) < 0 ||
        swr_init(a.resampler) < 0) {
        std::fprintf(stderr,
                     "Cannot create sample rate converter for conversion of %d Hz %s %d channels "
                     "to %d Hz %s %d channels!\n",
                     f->sample_rate, av_get_sample_fmt_name(format), f->ch_layout.nb_channels, a.target.freq,
                     av_get_sample_fmt_name(a.target.fmt), a.target.channels);
        swr_free(&a.resampler);
        return false;
    }
    a.source.fmt = format;
    a.source.freq = f->sample_rate;
    a.source.channels = f->ch_layout.nb_channels;
    av_channel_layout_copy(&a.source.layout, &f->ch_layout);
    return true;
}

// Resamples the frame into the conversion buffer; bytes, or -1.
int resample(AudioState &a, const AVFrame *f, int wanted) {
    const int sample_bytes = av_get_bytes_per_sample(a.target.fmt);
    const int out_count = AudioState::kConversionBufferSize / a.target.channels / sample_bytes;
    if (wanted != f->nb_samples &&
        swr_set_compensation(a.resampler, (wanted - f->nb_samples) * a.target.freq / f->sample_rate,
                             wanted * a.target.freq / f->sample_rate) < 0) {
        std::fprintf(stderr, "swr_set_compensation() failed\n");
        return -1;
    }
    uint8_t *out = a.conversion_buffer;
    const int converted =
        swr_convert(a.resampler, &out, out_count, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
    if (converted < 0) {
        std::fprintf(stderr, "swr_convert() failed\n");
        return -1;
    }
    if (converted == out_count) {
        std::fprintf(stderr, "audio buffer is probably too small\n");
        if (swr_init(a.resampler) < 0)
            swr_free(&a.resampler);
    }
    a.buffer = a.conversion_buffer;
    return converted * a.target.channels * sample_bytes;
}

// Puts the decoded frame into the device's format; bytes, or -1.
int convert_frame(AudioChannel &p) {
    AudioState &a = p.audio;
    AVFrame *f = a.decoded_frame;
    const int wanted = synchronise_audio(p, f->nb_samples);
    if ((!source_matches(a.source, f) || (wanted != f->nb_samples && !a.resampler)) && !make_resampler(a, f))
        return -1;
    if (a.resampler)
        return resample(a, f, wanted);
    a.buffer = f->data[0];
    return av_samples_get_buffer_size(nullptr, f->ch_layout.nb_channels, f->nb_samples,
                                      static_cast<AVSampleFormat>(f->format), 1);
}

} // namespace

// When the sound starts, or starts again after a seek, its first frames may
// belong to moments the picture has already passed. They are left out, so
// that the sound begins in step instead of being squeezed for a second to
// catch up. The frame decoded now is heard after the two device buffers
// ahead of it.
bool behind_the_picture(AudioChannel &p) {
    AudioState &a = p.audio;
    if (a.in_step || !p.has_video() || p.sync_type != int(SyncType::kVideoMaster))
        return false;
    const double heard_at = p.master_clock() + 2.0 * a.device_buffer_size / a.target.bytes_per_sec;
    const double frame_end = a.clock + double(a.decoded_frame->nb_samples) / a.decoded_frame->sample_rate;
    // Ten seconds apart or more, the two clocks are not of the same media
    // moment (as the drift measurement also judges) and nothing is left out.
    const double behind = heard_at - frame_end;
    return behind > 0 && behind < kUnrelatedClocks;
}

int decode_audio(AudioChannel &p, double *pts) {
    AudioState &a = p.audio;
    // The sound starts with the first picture: begun earlier, it would run
    // ahead of a picture still being prepared and then be stretched for
    // seconds while the picture catches up.
    if (p.has_video() && std::isnan(p.master_clock()))
        return -1;
    for (;;) {
        for (;;) {
            const int got = next_frame(p);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            if (behind_the_picture(p)) {
                a.clock += double(a.decoded_frame->nb_samples) / a.decoded_frame->sample_rate;
                continue;
            }
            a.in_step = true;
            const int size = convert_frame(p);
            if (size < 0) {
                a.packet_fresh = false; // drop what is left of the packet
                continue;
            }
            const AVFrame *f = a.decoded_frame;
            *pts = a.clock;
            a.clock += static_cast<double>(f->nb_samples) / f->sample_rate;
            return size;
        }
        if (next_packet(p) < 0)
            return -1;
    }
}

} // namespace dashview
