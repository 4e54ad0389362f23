// The playback engine's front: the one entry through which the main window
// plays a time slot of up to three channel files into three host windows.
// Every command checks the state, posts an event to the engine thread and
// waits a bounded time for its acknowledgement; positions and the end come
// back through the notification callback (called on the engine thread: the
// receiver must queue it, never block).
#pragma once

#include "auto_reset_event.h"
#include "engine_core.h"
#include "playback_speed.h"
#include "file_ops.h"

#include <jekt.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dashview {

enum { STATE_OPENED = 0, STATE_PLAYING = 1, STATE_PAUSED = 2, STATE_STOPPED = 3 };
enum { PHASE_RUNNING = 0, PHASE_STARTING = 1, PHASE_ENDED = 2 };

// Notification codes (the first argument of the callback). A read failure
// (the card pulled out) is told once per slot instead of an end; the slot
// then shows its last picture until stopped. While a trip plays, the slot
// on screen is told when it changes (PLAYER_SLOT), and a slot that cannot be
// opened is passed over and told (PLAYER_SLOT_SKIPPED), never a stop.
enum { PLAYER_POSITION = 0, PLAYER_END = 1, PLAYER_READ_FAILED = 2, PLAYER_SLOT = 3, PLAYER_SLOT_SKIPPED = 4 };

class CFFMpeg : private PlayerReports {
public:
    // (code, value): (PLAYER_POSITION, ms), (PLAYER_END, 0),
    // (PLAYER_READ_FAILED, errno), (PLAYER_SLOT, slot) or
    // (PLAYER_SLOT_SKIPPED, slot).
    using Notify = std::function<void(int code, int64_t value)>;
    using Message = std::function<void(const char *text)>;

    static constexpr int kOpenWaitMs = 10000;
    static constexpr int kStopWaitMs = 10000;
    static constexpr int kAckWaitMs = 3000;
    static constexpr int kStillWaitMs = 10000;
    static constexpr size_t kMaxPath = 259;

    CFFMpeg();
    ~CFFMpeg();
    CFFMpeg(const CFFMpeg &) = delete;
    CFFMpeg &operator=(const CFFMpeg &) = delete;

    int Init();
    void Uninit();
    void SetWindows(const std::array<uintptr_t, 3> &windows);
    void SetNotifyWindow(Notify notify, int granularity_ms);
    // What the next Open reads its paths through (the catalogue's source);
    // the players keep it for as long as they read. PC files until set.
    void SetSource(std::shared_ptr<const FileOps> source);
    // Messages for the user (default: standard error).
    void SetMessageHandler(Message message);

    int Open(const std::array<std::string, 3> &paths);
    // A trip: its slots (recordings) played one after another on one
    // timeline, the next one's pictures following the last ones of the slot
    // before at the picture interval. Positions, seeks and the duration are
    // then the trip's; Open(paths) is a trip of one slot.
    int OpenTrip(const std::vector<std::array<std::string, 3>> &recordings);
    int GetSlotCount() const { return trip_ ? trip_->slot_count() : 0; }
    // Where slot `slot` starts on the trip's timeline (ms); -1 unknown.
    int64_t GetSlotStart(int slot) const;
    int Play();
    int Pause();
    int Stop();
    int StepFrame();
    // Paused: shows the picture before the one on screen, which from the
    // first picture of a slot is the last picture of the slot before.
    int StepFrameBack();
    int Seek(int ms);
    int SeekRelative(int seconds);
    int SeekPaused(int ms);
    int SeekRelativePaused(int seconds);
    int SetFlip(int channel, int on);
    int SetMirror(int channel, int on);
    int SetVolume(int volume);
    int SetBrightness(int brightness);
    int Capture(const std::string &prefix);
    // Captures each open channel's picture as PREFIX_C<n>.jpg with that
    // channel's EXIF, and waits until every file is written (at most
    // `timeout_ms`): what became of each; empty when nothing could be asked.
    std::vector<StillResult> CaptureStills(const std::string &prefix, const std::array<StillTags, 3> &tags,
                                           int timeout_ms = kStillWaitMs);
    // SPEED_HALF (1), SPEED_NORMAL (2), SPEED_2X ... SPEED_16X (playback_speed.h).
    // Sound plays at normal speed only; above it, fewer pictures are shown
    // where the machine cannot decode them all, the channels kept together.
    void SetSpeed(int mode);

    // The host's pane windows changed size, or one needs repainting.
    void HostResized();
    void HostExposed(int channel);

    // Why the last Open returned 0 after starting: no channel could open
    // (OPEN_READ_FAILED: reading failed, as on a card pulled out).
    enum { OPEN_OK = 0, OPEN_FAILED = 1, OPEN_UNFINISHED = 2, OPEN_READ_FAILED = 3 };
    int GetOpenFailure() const { return open_failure_.load(); }
    // The errno of the open slot's first failed read, or 0.
    int GetReadError() const { return read_error_.load(); }
    // The channel whose read failed first (0..2), or -1.
    int GetReadFailedChannel() const { return read_failed_channel_.load(); }
    int GetState() const { return state_; }
    int64_t GetDuration() const;
    int64_t GetPosition() const;
    int GetFlip(int channel) const { return vflip_[clamp_channel(channel)]; }
    int GetMirror(int channel) const { return mirror_[clamp_channel(channel)]; }
    int GetVolume() const { return volume_; }
    int GetBrightness() const { return brightness_; }
    int GetSpeed() const { return speed_mode_; }
    int GetPhase() const { return phase_.load(); }
    // Paused with every channel on its picture (a step or a jump shown): the
    // media time of the master's picture on screen, ms; -1 while playing or
    // while a step or a jump is on its way.
    int64_t GetShownPosition() const { return shown_ms_.load(); }
    int GetChannelCount() const { return channel_count_; }
    int GetFirstChannel() const { return first_channel_; }
    int GetMasterChannel() const;
    int64_t GetChannelDuration(int channel) const;
    // The channel files of the open slot, as given to Open ("" for none); of a
    // trip, each channel's first file.
    const std::array<std::string, 3> &GetPaths() const { return paths_; }
    // The engine's figures, gathered while enabled (benchmarks).
    EngineStats *GetStats() { return core_ ? &core_->stats : nullptr; }

private:
    friend class EngineLoop;
    static int clamp_channel(int c) { return c < 0 ? 0 : c > 2 ? 2 : c; }
    bool can_control() const;
    int post_and_ack(Uint32 type, int channel = 0, int code = 0);
    int open_timeline(std::shared_ptr<const TripTimeline> trip, bool tells_slots);
    // The slot on screen is at `ms`: tells the slots passed over on the way
    // and the slot now on screen, when it changed (engine thread).
    void follow_slot(int64_t ms);
    void tell_slots_up_to(int slot);
    static int engine_thread_main(void *self);

    // PlayerReports, from the players' threads and the engine thread.
    void channel_opened(int channel, int64_t duration_ms) override;
    void report_position(ChannelPlayer &player, bool landed) override;
    void channel_message(const char *text) override;
    void channel_read_failed(int channel, int error) override;
    void post(int code, int64_t value);
    void note_settled(ChannelPlayer &master);

    int vflip_[3] = {0, 0, 0};
    int mirror_[3] = {0, 0, 0};
    int channel_count_ = 0;
    int first_channel_ = -1;
    std::array<uintptr_t, 3> host_windows_{};
    std::array<std::string, 3> paths_;
    std::shared_ptr<const TripTimeline> trip_;
    bool tells_slots_ = false;                 // opened as a trip
    int slot_on_screen_ = -1;                  // engine thread
    std::pair<int, int64_t> master_key_{0, 0}; // slots it is in, its duration
    std::shared_ptr<const FileOps> source_;
    int64_t channel_duration_[3] = {0, 0, 0};
    std::atomic<int64_t> duration_{0};
    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> shown_ms_{-1};
    int speed_mode_ = 2;
    int initialized_ = 0;
    std::atomic<int> state_{STATE_STOPPED};
    std::atomic<int> phase_{PHASE_RUNNING};
    std::atomic<int> open_failure_{OPEN_OK};
    std::atomic<int> read_error_{0};
    std::atomic<int> read_failed_channel_{-1};
    AutoResetEvent opened_event_, loop_ended_event_, ack_event_;
    int end_reported_ = 0;
    Notify notify_;
    Message message_;
    std::atomic<int> report_granularity_{1};
    int volume_ = 50;
    int brightness_ = 50;

    std::unique_ptr<EngineCore> core_;
    SDL_Thread *engine_thread_ = nullptr;
    // An engine thread that did not end in time still uses the shared state,
    // which then must outlive it.
    bool engine_thread_lost_ = false;
    mutable std::mutex durations_mutex_;
    // Position-report bookkeeping (engine thread).
    double reported_speed_factor_ = 0; // 0 = not yet used
    int suppressed_reports_ = 0;
};

} // namespace dashview
