/*
 * Builds a player around the shared recording and points SDL at a substitute audio driver through
 * environment variables, which are set before SDL's audio starts. Tests fill the queue and decode
 * on their own thread after open_for_direct_calls. TearDown stops the watchdog first, because that
 * thread uses the player which is closed and destroyed next.
 */
#include "sound_channel.h"

#include <chrono>

#include <stdlib.h>

namespace dashview::audio_test {

void SoundChannel::SetUp() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised tests have slashes in their names, which would be taken for folders in the
    // path.
    for (char &c : name)
        if (c == '/')
            c = '-';
    disk_file_ = (scratch_dir() / (name + ".raw")).string();
    setenv("SDL_AUDIODRIVER", audio_driver(), 1);
    setenv("SDL_DISKAUDIOFILE", disk_file_.c_str(), 1);
    // The disk driver otherwise paces itself like a sound card.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();

    player = std::make_unique<ChannelPlayer>(core, 0, rec.path(), 0, true, 0, 0);
    ChannelPlayer &p = *player;
    p.audio_stream = rec.audio_index();
    p.audio_st = rec.audio_stream();
    // The player's field is a raw pointer, so the smart pointer gives up ownership here.
    p.audio_dec = rec.open_decoder(rec.audio_stream()).release();
    ASSERT_NE(p.audio_dec, nullptr);
}

void SoundChannel::TearDown() {
    stop_watchdog();
    if (player)
        close_audio_stream(*player);
    player.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

void SoundChannel::open_for_direct_calls() {
    ChannelPlayer &p = *player;
    // Paused, the device's callbacks play silence and leave the decoder alone.
    p.paused = 1;
    ASSERT_EQ(open_audio_stream(p), 0);
    // The channel may be unpaused only once the callbacks are stopped; otherwise one could decode
    // alongside the test.
    SDL_PauseAudio(1);
    p.paused = 0;
    watchdog_ = std::thread([this] {
        std::unique_lock lock(watchdog_mutex_);
        // The predicate covers spurious wake-ups and a test that finishes before the wait begins.
        if (!watchdog_wake_.wait_for(lock, std::chrono::seconds(60), [this] { return test_done_; })) {
            ADD_FAILURE() << "decoding waited for packets that were never queued";
            player->audioq.abort();
        }
    });
}

void SoundChannel::stop_watchdog() {
    {
        std::lock_guard lock(watchdog_mutex_);
        test_done_ = true;
    }
    watchdog_wake_.notify_all();
    // Not joinable if the test never opened the device.
    if (watchdog_.joinable())
        watchdog_.join();
}

void SoundChannel::queue_packets(size_t first, size_t count) {
    const auto &packets = rec.audio_packets();
    ASSERT_LE(first + count, packets.size());
    for (size_t i = first; i < first + count; ++i) {
        PacketPtr copy = clone(packets[i].get());
        ASSERT_EQ(player->audioq.put(copy.get()), 0);
    }
}

void SoundChannel::queue_flush_marker() {
    ASSERT_EQ(player->audioq.put(player->flush_marker.packet()), 0);
}

void SoundChannel::queue_end_of_input() {
    PacketPtr empty(av_packet_alloc());
    ASSERT_EQ(player->audioq.put(empty.get()), 0);
}

} // namespace dashview::audio_test
