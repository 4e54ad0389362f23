#include "channel_player.h"

#include "clocks.h"
#include "engine_core.h"
#include "engine_events.h"
#include "player_threads.h"
#include "video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace dashview {

ChannelPlayer::ChannelPlayer(EngineCore &engine, int channel_index, const std::string &file_path, uintptr_t host,
                             bool plays_sound, int flip, int mirrored)
    : VideoPane(*this, engine, channel_index, host, flip, mirrored),
      AudioChannel(*this, plays_sound, engine.settings.sync, engine.volume.load()), core(engine),
      audio_disabled(!plays_sound), path(file_path.substr(0, kMaxPath)) {
    last_frame_pts = NAN;
}

ChannelPlayer::~ChannelPlayer() {
    av_frame_free(&browse_frame);
    avcodec_free_context(&video_dec);
    avcodec_free_context(&audio_dec);
}

bool ChannelPlayer::start() {
    read_thread = SDL_CreateThread(run_read_thread, "read_thread", this);
    return read_thread != nullptr;
}

double ChannelPlayer::master_clock() {
    return get_master_clock(*this);
}

double ChannelPlayer::speed_factor() const {
    return core.speed_factor.load();
}

namespace {

// Drops the events a closed player left in the engine's queue, so that no
// refresh or allocation request reaches freed memory.
int is_event_of(void *player, SDL_Event *e) {
    bool mine = (e->type == EVT_REFRESH || e->type == EVT_ALLOC_PICTURE || e->type == EVT_CHANNEL_END) &&
                e->user.data1 == player;
    return mine ? 0 : 1;
}

} // namespace

void ChannelPlayer::close() {
    abort_request = 1;
    SDL_WaitThread(read_thread, nullptr);
    SDL_WaitThread(refresh_thread, nullptr);
    read_thread = refresh_thread = nullptr;
    SDL_FilterEvents(is_event_of, this);
    DisplayLock lock(core);
    close_video_output(*this);
}

void ChannelPlayer::request_seek(int64_t target_us) {
    seek_flags = seek_flags.load() & ~AVSEEK_FLAG_BYTE;
    seek_target = target_us;
    seek_rel = 0;
    last_seek_target_us = target_us;
    seek_generation += 1;
    seek_request += 1;             // after the target, which the read thread reads next
    SDL_CondSignal(continue_read); // a read thread waiting for room seeks at once
}

} // namespace dashview
