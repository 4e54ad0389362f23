/*
 * Lays a trip's recordings end to end on one microsecond timeline and answers lookups on it.
 * probe_trip_timeline gets each file's lengths from probe_file and fills three parallel vectors,
 * one entry per slot; the queries then only read them. They index start_us and length_us by
 * slot_count(), which counts slots, so the three must stay the same size.
 */
#include "trip_timeline.h"

#include "bridge_avio.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace dashview {
namespace {

struct Lengths {
    int64_t media_us = TripTimeline::kNone;    // the whole file
    int64_t pictures_us = TripTimeline::kNone; // to the end of its last picture
};

// Reads only the file's header: the media is read when the slot plays.
Lengths probe_file(const std::string &path, const FileOps &source) {
    Lengths out;
    AVIOContext *io = open_bridge_avio(path.c_str(), source);
    if (!io)
        return out;
    AVFormatContext *ic = avformat_alloc_context();
    if (ic) {
        ic->pb = io;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) >= 0) {
            const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            if (ic->duration > 0)
                out.media_us = ic->duration;
            if (v >= 0) {
                const AVStream *st = ic->streams[v];
                const int64_t from = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
                // The end is wanted, not the duration, so a late start counts: start 3000 plus
                // 897000 ticks of 1/90000 s gives 10,000,000 µs.
                if (st->duration > 0)
                    out.pictures_us = av_rescale_q(from + st->duration, st->time_base, AV_TIME_BASE_Q);
            }
            if (out.pictures_us == TripTimeline::kNone)
                out.pictures_us = out.media_us;
            avformat_close_input(&ic);
        } else {
            ic = nullptr; // freed by the failed open
        }
    }
    // FFmpeg does not free an AVIOContext the caller supplied, whether the open fails or succeeds,
    // so it is closed here, after the context that used it.
    close_bridge_avio(&io);
    return out;
}

} // namespace

bool TripTimeline::has(int slot, int channel) const {
    return slot >= 0 && slot < slot_count() && channel >= 0 && channel < 3 &&
           length_us[size_t(slot)][size_t(channel)] != kNone;
}

bool TripTimeline::playable(int slot) const {
    return has(slot, 0) || has(slot, 1) || has(slot, 2);
}

int TripTimeline::slot_at(int64_t t_us) const {
    int found = -1;
    for (int k = 0; k < slot_count(); ++k) {
        if (!playable(k))
            continue;
        // Relies on start_us never decreasing. With starts at 0, 60 and 120 s, a time of 70 s
        // takes slot 1 and stops at slot 2; the first playable slot is taken even if it starts
        // later.
        if (found < 0 || start_us[size_t(k)] <= t_us)
            found = k;
        if (start_us[size_t(k)] > t_us)
            break;
    }
    return found;
}

int TripTimeline::next_with(int channel, int from) const {
    for (int k = std::max(from, 0); k < slot_count(); ++k)
        if (has(k, channel))
            return k;
    return -1;
}

int TripTimeline::slots_with(int channel) const {
    int n = 0;
    for (int k = 0; k < slot_count(); ++k)
        n += has(k, channel);
    return n;
}

int64_t TripTimeline::channel_end_us(int channel) const {
    for (int k = slot_count() - 1; k >= 0; --k)
        if (has(k, channel))
            return start_us[size_t(k)] + length_us[size_t(k)][size_t(channel)];
    return 0;
}

TripTimeline single_slot_timeline(const std::array<std::string, 3> &paths) {
    TripTimeline t;
    t.slots.push_back(paths);
    t.start_us.push_back(0);
    std::array<int64_t, 3> lengths{};
    // A length of 0 marks a channel as present with its length unknown, since has() tests only for
    // kNone; channel_end_us then returns 0.
    for (size_t ch = 0; ch < 3; ++ch)
        lengths[ch] = paths[ch].empty() ? TripTimeline::kNone : 0;
    t.length_us.push_back(lengths);
    return t;
}

TripTimeline probe_trip_timeline(const std::vector<std::array<std::string, 3>> &slots, const FileOps &source) {
    TripTimeline t;
    t.slots = slots;
    int64_t start = 0;
    for (const auto &slot : slots) {
        std::array<int64_t, 3> lengths{TripTimeline::kNone, TripTimeline::kNone, TripTimeline::kNone};
        int64_t span = 0;
        for (size_t ch = 0; ch < 3; ++ch) {
            if (slot[ch].empty())
                continue;
            const Lengths l = probe_file(slot[ch], source);
            lengths[ch] = l.media_us;
            if (l.pictures_us != TripTimeline::kNone)
                span = std::max(span, l.pictures_us);
        }
        t.start_us.push_back(start);
        t.length_us.push_back(lengths);
        // A slot whose files gave no length has span 0, so the next one starts at the same time.
        start += span;
    }
    return t;
}

} // namespace dashview
