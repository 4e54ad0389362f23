// The sound channel as its output sees it: the decoder and queue it takes
// from, its volume and its clock, and the little it must ask of its player
// (the master clock it follows). The output knows nothing else of the player.
#pragma once

#include "audio_state.h"
#include "channel_queues.h"
#include "media_clock.h"

#include <atomic>

struct AVCodecContext;
struct AVStream;

namespace dashview {

class AudioChannel {
public:
    AudioChannel(ChannelQueues &queues, bool plays_sound, SyncType sync, int volume);
    virtual ~AudioChannel() = default;
    AudioChannel(const AudioChannel &) = delete;
    AudioChannel &operator=(const AudioChannel &) = delete;

    // The reference clock of the slot, stretched by the speed factor; not a
    // number while it has no value.
    virtual double master_clock() = 0;
    // 1.0 at normal speed, 2.0 at half speed.
    virtual double speed_factor() const = 0;
    // Whether the channel also shows pictures, which the sound then follows.
    virtual bool has_video() const = 0;

    // The sound's own clock (stands still while paused).
    double audio_clock() const { return audio_current.read(queues.paused.load()); }

    ChannelQueues &queues; // the audio packet queue, pause and close
    AVStream *audio_st = nullptr;
    AVCodecContext *audio_dec = nullptr; // freed by the player
    int sync_type;
    int muted;
    std::atomic<int> audio_volume{0}; // 0..128
    MediaClock audio_current;
    AudioState audio;
};

// Volume 0..100 (clamped) as the mixer's 0..128.
int mixer_volume(int volume);

} // namespace dashview
