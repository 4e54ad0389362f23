// A sound channel of the shared recording, built without its threads: the
// test feeds the audio queue itself and drives SDL's audio through a driver
// that needs no sound hardware.
#pragma once

#include "audio_output.h"
#include "audio_test_media.h"
#include "channel_player.h"
#include "engine_core.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dashview::audio_test {

class SoundChannel : public ::testing::Test {
protected:
    // "dummy" plays nothing; "disk" writes the samples to disk_file().
    virtual const char *audio_driver() const { return "dummy"; }

    void SetUp() override;
    void TearDown() override;

    // Opens the device with the channel paused, then stops the device's own
    // callbacks so that the test can decode on its thread without a race.
    // Decoding more than was queued would wait for ever: a watchdog aborts
    // the queue should a test still run a minute later.
    void open_for_direct_calls();

    // Queues copies of the recording's audio packets [first, first + count).
    void queue_packets(size_t first, size_t count);
    void queue_flush_marker();
    void queue_end_of_input();

    const std::string &disk_file() const { return disk_file_; }

    EngineCore core;
    std::unique_ptr<ChannelPlayer> player;
    const Recording &rec = recording();

private:
    void stop_watchdog();

    std::string disk_file_;
    std::thread watchdog_;
    std::mutex watchdog_mutex_;
    std::condition_variable watchdog_wake_;
    bool test_done_ = false;
};

} // namespace dashview::audio_test
