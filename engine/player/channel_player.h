// One channel of the open slot: its demuxing thread, its video decoding
// thread, its refresh ticker, and what they share. Its parts are split by
// who sees them: the queues and switches every thread obeys
// (ChannelQueues), the pane the pictures are drawn into (VideoPane) and the
// sound output (AudioChannel); the rest is the player's own. Created and
// closed by the engine thread.
#pragma once

#include "audio_channel.h"
#include "channel_queues.h"
#include "file_ops.h"
#include "media_clock.h"
#include "picture_window.h"
#include "seek_landing.h"
#include "video_pane.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVIOContext;
struct AVStream;

namespace dashview {

class EngineCore;

struct ChannelPlayer : ChannelQueues, VideoPane, AudioChannel {
    ChannelPlayer(EngineCore &core, int channel, const std::string &path, uintptr_t host_window, bool plays_sound,
                  int vflip, int mirror);
    ~ChannelPlayer() override;

    EngineCore &core;

    // Threads.
    SDL_Thread *read_thread = nullptr;
    SDL_Thread *video_thread = nullptr;
    SDL_Thread *refresh_thread = nullptr;

    // Input and streams.
    AVFormatContext *input = nullptr;
    AVIOContext *input_io = nullptr; // the source's I/O context under `input`
    int audio_stream = -1, video_stream = -1, subtitle_stream = -1;
    AVStream *video_st = nullptr;
    AVCodecContext *video_dec = nullptr;
    std::atomic<bool> input_open{false};
    // Whether the input and its streams opened: 0 not yet known, 1 opened,
    // -1 failed; with `unfinished_input` when a power cut left it unplayable.
    std::atomic<int> open_state{0};
    std::atomic<bool> unfinished_input{false};
    // The errno of a failed read of the input (a card pulled out), or 0.
    std::atomic<int> read_error{0};
    int64_t start_time_us = INT64_MIN; // AV_NOPTS_VALUE until the input is open
    int audio_disabled;
    int subtitle_disabled = 1;
    std::atomic<int> show_mode{-1};
    std::atomic<int> end_of_input{0};
    std::atomic<int64_t> own_duration{0};  // ms
    std::string path;                      // at most kMaxPath characters
    std::shared_ptr<const FileOps> source; // what `path` is read through
    int first_slot = 0;                    // the trip's slot `path` belongs to
    static constexpr size_t kMaxPath = 1023;

    // Pause and seek (requests written by the engine thread, carried out by the
    // read thread).
    int last_paused = 1;
    // As for a file, whose demuxer cannot pause: until the demuxer is asked,
    // resuming must not count the time spent paused since creation.
    int read_pause_result = -ENOSYS;
    // Counts requests not yet carried out; the latest target wins, so that a
    // second seek made before the first was carried out is not lost.
    std::atomic<int> seek_request{0};
    std::atomic<int> seek_flags{0};
    std::atomic<int64_t> seek_target{0}, seek_rel{0}; // µs
    // Counts seeks asked for (engine thread). A picture stamped with an older
    // count was decoded before the latest jump: it is passed over unseen and
    // never timed against the other channels, even while the jump is still
    // on its way through this channel's queues.
    std::atomic<int> seek_generation{0};
    std::atomic<int> flushed_generation{0}; // the count at the last flush (read thread)
    int decoding_generation = 0;            // video thread
    std::atomic<int> clock_generation{0};   // of the pictures that set the video clock

    // Video decoding and timing.
    double video_clock = 0;      // pts of the last queued picture plus its duration
    double frame_duration_s = 0; // of the video stream's frame rate; 0 unknown
    std::atomic<int> step{0};
    uint64_t picture_serial = 0; // counts queued pictures (video thread)
    MediaClock video_current;
    int64_t video_current_pos = -1;
    double last_frame_pts = 0; // NAN = none (after a flush)
    double last_frame_duration = 0;
    double frame_timer = 0;
    double last_dropped_pts = 0;
    double last_seen_speed_factor = 0; // 0 = unset
    std::atomic<int> refresh_pending{0};
    // How long until the head picture is due: the ticker wakes no later, so
    // that channels present the same moment within a millisecond.
    std::atomic<double> next_due_in{0.005};
    std::atomic<int> force_refresh{0};

    // Seek-to-target landing (written by the engine thread before the seek is
    // requested; the decoder reads them to drop pictures before the target).
    std::atomic<int> seek_to_target{0};
    std::atomic<int64_t> target_ms{0};
    std::atomic<int> precise{0};
    // The seek generation whose landing picture the decoder has yet to queue
    // (-1: none): a channel at the end of its input is not drained before it
    // lands on its last picture.
    std::atomic<int> landing_due{-1};
    int64_t last_seek_target_us = 0; // for relative seeks when the clock is unknown
    double seek_posted_at = 0;       // wall clock of the last paused seek (figures)
    // The decoded pictures around the one on screen (see picture_window.h).
    PictureWindow picture_window;
    // A picture shown from the window instead of the picture queue's, while
    // paused (engine thread); null when the queue's picture is on screen.
    AVFrame *browse_frame = nullptr;
    double browse_pts = NAN;    // its media time
    uint64_t browse_serial = 0; // its texture serial
    double live_pts = NAN;      // media time of the queue's picture meanwhile
    int64_t live_pos = -1;      // and its byte position, for the clock
    // Set by the refresh when this channel's pictures come out far behind the
    // master's clock: the decoder leaves out the rest of the group of
    // pictures and goes on from the next key frame.
    std::atomic<int> catch_up{0};
    // Playing from a picture of the window: the landing on it plays on.
    std::atomic<int> play_on_landing{0};

    // The picture on screen and when it was presented (figures).
    double on_screen_pts = NAN; // stretched by the speed factor
    double on_screen_at = 0;

    // Starts the read thread; false when it cannot be started.
    bool start();
    // Stops every thread and releases the streams and the display objects.
    void close();
    // Asks the read thread to seek (replacing a request not yet carried out).
    void request_seek(int64_t target_us);
    bool has_video() const override { return video_stream >= 0; }
    LandingTarget landing() const { return {target_ms.load(), precise.load() != 0, frame_duration_s}; }
    bool has_audio() const { return audio_stream >= 0; }

    // What the sound follows.
    double master_clock() override;
    double speed_factor() const override;
};

} // namespace dashview
