// The engine front's commands and global start-up.
#include "cffmpeg.h"

#include "recording_source.h"
#include "channel_player.h"
#include "engine_events.h"
#include "host_window.h"
#include "playback_speed.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace dashview {
namespace {

// Ends the process at once with status 123, running no destructors or atexit handlers. _Exit is
// one of the few calls allowed inside a signal handler.
extern "C" void end_on_signal(int) {
    std::_Exit(123);
}

// What every process running the engine needs once: FFmpeg networking, the
// exit on SIGINT/SIGTERM, and SDL with the events the engine relies on.
bool global_start() {
    avformat_network_init();
    // Installed before SDL_Init, because SDL puts in its own handlers for these signals only where
    // the default action is still set, and would then turn them into quit events.
    std::signal(SIGINT, end_on_signal);
    std::signal(SIGTERM, end_on_signal);
    // SDL draws into X11 windows; under Wayland that means XWayland.
    if (!std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The driver hint has to be set by now, since the video subsystem chooses its driver as it
    // starts. An SDL_VIDEODRIVER in the environment keeps the choice with the user.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Could not initialize SDL - %s\n", SDL_GetError());
        return false;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    return true;
}

} // namespace

CFFMpeg::CFFMpeg() : source_(std::make_shared<RecordingSource>()) {}

// Stop comes first, because the engine thread uses the windows and the core that Uninit destroys.
// Both return at once when the engine is not initialised, so an earlier Uninit does no harm.
CFFMpeg::~CFFMpeg() {
    Stop();
    Uninit();
}

// Returns 1 only from the call that did the start-up. 0 means either a failure, with what was
// started undone again, or an engine that was already running.
int CFFMpeg::Init() {
    if (initialized_)
        return 0;
    if (!global_start()) {
        avformat_network_deinit();
        return 0;
    }
    try {
        core_ = std::make_unique<EngineCore>();
    } catch (const std::bad_alloc &) {
        SDL_Quit();
        avformat_network_deinit();
        return 0;
    }
    // The core reports through this bare pointer, so this object must outlive the players' work;
    // copying is deleted in the class.
    core_->reports = this;
    initialized_ = 1;
    return 1;
}

// Does not end the engine thread itself: Stop must have done so before.
void CFFMpeg::Uninit() {
    if (!initialized_)
        return;
    initialized_ = 0;
    // A detached thread may still be using the core, so the core is released without being
    // deleted, and SDL and the windows stay up as well.
    if (engine_thread_lost_) {
        std::fprintf(stderr, "the engine thread did not end; its state is left in place\n");
        (void)core_.release();
        return;
    }
    avformat_network_deinit();
    // The window pointers live in the core, so they are destroyed before it goes, and before
    // SDL_Quit takes the video subsystem away.
    for (SDL_Window *&w : core_->windows) {
        if (w)
            SDL_DestroyWindow(w);
        w = nullptr;
    }
    core_.reset();
    close_host_window_connection();
    SDL_Quit();
    initialized_ = 0;
}

void CFFMpeg::SetWindows(const std::array<uintptr_t, 3> &windows) {
    host_windows_ = windows;
}

void CFFMpeg::SetNotifyWindow(Notify notify, int granularity_ms) {
    notify_ = std::move(notify);
    report_granularity_ = granularity_ms;
}

// A null source brings back the constructor's default, so that OpenTrip can dereference source_
// without a check.
void CFFMpeg::SetSource(std::shared_ptr<const FileOps> source) {
    source_ = source ? std::move(source) : std::make_shared<RecordingSource>();
}

void CFFMpeg::SetMessageHandler(Message message) {
    message_ = std::move(message);
}

// Works only while stopped and with at least one slot; otherwise it returns 0 and changes nothing.
// A single slot is not probed, while several are, so that their places on the timeline are known
// before the engine starts.
int CFFMpeg::OpenTrip(const std::vector<std::array<std::string, 3>> &slots) {
    if (slots.empty() || !initialized_ || state_ != STATE_STOPPED)
        return 0;
    std::vector<std::array<std::string, 3>> cut = slots;
    for (auto &slot : cut)
        for (auto &path : slot)
            path = path.substr(0, kMaxPath);
    if (cut.size() == 1)
        return open_timeline(std::make_shared<TripTimeline>(single_slot_timeline(cut.front())), true);
    auto trip = std::make_shared<TripTimeline>(probe_trip_timeline(cut, *source_));
    // Not one file opened: the first slot's players find out why (a card
    // pulled out, a recording cut by a power loss), as for one recording.
    bool any = false;
    for (int k = 0; k < trip->slot_count(); ++k)
        any = any || trip->playable(k);
    if (!any)
        trip = std::make_shared<TripTimeline>(single_slot_timeline(cut.front()));
    return open_timeline(std::move(trip), true);
}

// Whole milliseconds, rounded down: a start of 1500999 µs gives 1500.
int64_t CFFMpeg::GetSlotStart(int slot) const {
    return trip_ && slot >= 0 && slot < trip_->slot_count() ? trip_->start_us[size_t(slot)] / 1000 : -1;
}

int CFFMpeg::Open(const std::array<std::string, 3> &paths) {
    if (!initialized_ || state_ != STATE_STOPPED)
        return 0;
    std::array<std::string, 3> cut;
    for (size_t ch = 0; ch < 3; ++ch)
        cut[ch] = paths[ch].substr(0, kMaxPath);
    return open_timeline(std::make_shared<TripTimeline>(single_slot_timeline(cut)), false);
}

// Clears what the last slot left behind, starts the engine thread and waits until it tells how
// opening went. The resets come before the thread is created, because the thread works on the same
// members.
int CFFMpeg::open_timeline(std::shared_ptr<const TripTimeline> trip, bool tells_slots) {
    trip_ = std::move(trip);
    tells_slots_ = tells_slots;
    slot_on_screen_ = -1;
    master_key_ = {0, 0};
    // can_control refuses commands during this phase. The failure paths below set PHASE_RUNNING
    // again themselves; the successful path does not.
    phase_ = PHASE_STARTING;
    {
        std::lock_guard lock(durations_mutex_);
        duration_ = 0;
        position_ = 0;
        for (auto &d : channel_duration_)
            d = 0;
    }
    end_reported_ = 0;
    channel_count_ = 0;
    first_channel_ = -1;
    // Longer paths lie outside what the engine keeps: cut, as a buffer would.
    // A channel plays from the first slot that has it.
    for (int ch = 0; ch < 3; ++ch) {
        // A negative slot means that no slot has this channel. With files for channels 1 and 2
        // only, channel_count_ ends at 2 and first_channel_ at 1.
        const int first = trip_->next_with(ch, 0);
        paths_[size_t(ch)] = first < 0 ? std::string() : trip_->files[size_t(first)][size_t(ch)];
        if (paths_[size_t(ch)].empty())
            continue;
        ++channel_count_;
        if (first_channel_ < 0)
            first_channel_ = ch;
    }
    // A trip lasts as long as its longest channel: ends at 60000000 and 59500000 µs give 60000 ms.
    // With one slot the duration stays 0 here.
    if (trip_->slot_count() > 1) {
        int64_t end = 0;
        for (int ch = 0; ch < 3; ++ch)
            end = std::max(end, trip_->channel_end_us(ch) / 1000);
        duration_ = end;
    }
    shown_ms_ = -1;
    // A signal left over from the slot before would end the next wait immediately.
    opened_event_.reset();
    loop_ended_event_.reset();
    ack_event_.reset();
    open_failure_ = OPEN_OK;
    read_error_ = 0;
    read_failed_channel_ = -1;
    engine_thread_ = SDL_CreateThread(engine_thread_main, "engine_thread", this);
    // Two failures meet here: no thread was created, or it did not answer within kOpenWaitMs. In
    // the second case the thread is detached and marked lost, so that Uninit keeps the core for
    // it.
    if (!engine_thread_ || !opened_event_.wait(kOpenWaitMs)) {
        if (engine_thread_) {
            SDL_DetachThread(engine_thread_);
            engine_thread_lost_ = true;
        }
        engine_thread_ = nullptr;
        phase_ = PHASE_RUNNING;
        return 0;
    }
    if (open_failure_ != OPEN_OK) {
        // Not one channel opened: the slot never plays, and says so at once.
        SDL_WaitThread(engine_thread_, nullptr);
        engine_thread_ = nullptr;
        phase_ = PHASE_RUNNING;
        return 0;
    }
    state_ = STATE_OPENED;
    return 1;
}

// Returns 1 once the event is queued, which does not prove that the engine has carried it out. The
// acknowledgement is reset before posting, since a reset afterwards could wipe out the answer to
// this very command.
int CFFMpeg::post_and_ack(Uint32 type, int channel, int code) {
    ack_event_.reset();
    // Whatever moves the picture: it is told again once every channel shows it.
    if (type == EVT_PLAY || type == EVT_STEP || type == EVT_STEP_BACK || type == EVT_SEEK ||
        type == EVT_SEEK_RELATIVE || type == EVT_SEEK_RELATIVE_PAUSED || type == EVT_SEEK_PAUSED)
        shown_ms_ = -1;
    // A command the event queue refused was never carried out: refused, and
    // the state it would have set stays as it was.
    if (!post_engine_event(type, channel, code))
        return 0;
    ack_event_.wait(kAckWaitMs); // a time-out still counts as done
    return 1;
}

// STATE_OPENED is not enough: a slot must have been started with Play before it can be stepped,
// sought or captured.
bool CFFMpeg::can_control() const {
    return initialized_ && phase_ == PHASE_RUNNING && (state_ == STATE_PLAYING || state_ == STATE_PAUSED);
}

// Unlike Pause, it does not test phase_, so it is accepted straight after Open even if the phase
// is still PHASE_STARTING.
int CFFMpeg::Play() {
    if (!initialized_ || (state_ != STATE_OPENED && state_ != STATE_PAUSED))
        return 0;
    if (!post_and_ack(EVT_PLAY))
        return 0;
    state_ = STATE_PLAYING;
    return 1;
}

int CFFMpeg::Pause() {
    if (!initialized_ || phase_ != PHASE_RUNNING || state_ != STATE_PLAYING)
        return 0;
    if (!post_and_ack(EVT_PAUSE))
        return 0;
    state_ = STATE_PAUSED;
    return 1;
}

// Returns 0 when already stopped, otherwise 1, even if the thread had to be given up.
int CFFMpeg::Stop() {
    if (!initialized_)
        return 0;
    phase_ = PHASE_ENDED;
    if (state_ == STATE_STOPPED) {
        phase_ = PHASE_RUNNING;
        return 0;
    }
    post_engine_event(EVT_STOP);
    // The thread is joined only after it signals the end of its loop, so the caller's wait is
    // bounded by kStopWaitMs; otherwise it is detached and marked lost.
    if (loop_ended_event_.wait(kStopWaitMs))
        SDL_WaitThread(engine_thread_, nullptr);
    else {
        SDL_DetachThread(engine_thread_);
        engine_thread_lost_ = true;
    }
    engine_thread_ = nullptr;
    state_ = STATE_STOPPED;
    phase_ = PHASE_RUNNING;
    return 1;
}

// Also accepted while playing, and leaves the slot paused.
int CFFMpeg::StepFrame() {
    if (!can_control())
        return 0;
    if (!post_and_ack(EVT_STEP))
        return 0;
    state_ = STATE_PAUSED;
    return 1;
}

int CFFMpeg::StepFrameBack() {
    if (!can_control())
        return 0;
    if (!post_and_ack(EVT_STEP_BACK))
        return 0;
    state_ = STATE_PAUSED;
    return 1;
}

// Takes milliseconds, where SeekRelative takes seconds. Both leave state_ alone, so a playing slot
// stays playing; the Paused variants set STATE_PAUSED.
int CFFMpeg::Seek(int ms) {
    return can_control() ? post_and_ack(EVT_SEEK, 0, ms) : 0;
}

int CFFMpeg::SeekRelative(int seconds) {
    return can_control() ? post_and_ack(EVT_SEEK_RELATIVE, 0, seconds) : 0;
}

int CFFMpeg::SeekPaused(int ms) {
    if (!can_control())
        return 0;
    if (!post_and_ack(EVT_SEEK_PAUSED, 0, ms))
        return 0;
    state_ = STATE_PAUSED;
    return 1;
}

int CFFMpeg::SeekRelativePaused(int seconds) {
    if (!can_control())
        return 0;
    if (!post_and_ack(EVT_SEEK_RELATIVE_PAUSED, 0, seconds))
        return 0;
    state_ = STATE_PAUSED;
    return 1;
}

// The channel is checked before it is used as an index. Here a bad one is refused, whereas GetFlip
// clamps it.
int CFFMpeg::SetFlip(int channel, int on) {
    if (!can_control() || channel < 0 || channel > 2)
        return 0;
    vflip_[channel] = on;
    return post_and_ack(EVT_FLIP, channel, on);
}

int CFFMpeg::SetMirror(int channel, int on) {
    if (!can_control() || channel < 0 || channel > 2)
        return 0;
    mirror_[channel] = on;
    return post_and_ack(EVT_MIRROR, channel, on);
}

// The value is stored before the state check, so a volume set while stopped is remembered although
// the call returns 0. SetBrightness works the same way.
int CFFMpeg::SetVolume(int volume) {
    volume_ = volume;
    if (state_ != STATE_PLAYING && state_ != STATE_PAUSED)
        return 0;
    return post_and_ack(EVT_VOLUME, 0, volume);
}

int CFFMpeg::SetBrightness(int brightness) {
    brightness_ = brightness;
    if (state_ != STATE_PLAYING && state_ != STATE_PAUSED)
        return 0;
    return post_and_ack(EVT_BRIGHTNESS, 0, brightness);
}

int CFFMpeg::Capture(const std::string &prefix) {
    if (!can_control())
        return 0;
    // The request is stored before the event is posted, so that it is in place when the engine
    // thread handles the event.
    core_->set_capture({prefix.substr(0, kMaxPath), {}});
    return post_and_ack(EVT_CAPTURE);
}

std::vector<StillResult> CFFMpeg::CaptureStills(const std::string &prefix, const std::array<StillTags, 3> &tags,
                                                int timeout_ms) {
    if (!can_control())
        return {};
    core_->set_capture({prefix.substr(0, kMaxPath), tags});
    post_and_ack(EVT_CAPTURE);
    return core_->wait_for_stills(timeout_ms);
}

// A mode without a rate is ignored and the old speed stays. The factor goes straight to the core,
// with no event and no acknowledgement.
void CFFMpeg::SetSpeed(int mode) {
    if (speed_rate(mode) == 0)
        return;
    speed_mode_ = mode;
    if (core_)
        core_->speed_factor = speed_factor_of(mode);
}

// Posted without waiting for an acknowledgement, so the host's window handling is not held up.
void CFFMpeg::HostResized() {
    if (initialized_ && state_ != STATE_STOPPED)
        post_engine_event(EVT_HOST_RESIZED);
}

void CFFMpeg::HostExposed(int channel) {
    if (initialized_ && state_ != STATE_STOPPED)
        post_engine_event(EVT_HOST_EXPOSED, clamp_channel(channel));
}

int64_t CFFMpeg::GetDuration() const {
    return initialized_ ? duration_.load() : 0;
}

int64_t CFFMpeg::GetPosition() const {
    return initialized_ ? position_.load() : 0;
}

int CFFMpeg::GetMasterChannel() const {
    return core_ ? core_->master_channel.load() : -1;
}

// The array is not atomic, hence the lock, which open_timeline also takes to clear it. Channels
// out of range are clamped: 5 reads channel 2.
int64_t CFFMpeg::GetChannelDuration(int channel) const {
    std::lock_guard lock(durations_mutex_);
    return channel_duration_[clamp_channel(channel)];
}

} // namespace dashview
