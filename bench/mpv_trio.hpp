// Three mpv, one per file, paused side by side, driven over their IPC
// sockets: a command is sent to all three and timed until every one reports
// that playback restarted (the picture asked for is on screen).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace jektbench {

class MpvTrio {
public:
    // Throws std::runtime_error when mpv cannot be started or answers not.
    MpvTrio(const std::vector<std::string> &files, int pane_width, int pane_height);
    ~MpvTrio();
    MpvTrio(const MpvTrio &) = delete;
    MpvTrio &operator=(const MpvTrio &) = delete;

    // Sends the JSON `command` to every mpv; ms until all restarted.
    double timed(const std::string &command);
    double seek(int ms) {
        return timed(R"({"command":["seek",)" + std::to_string(ms / 1000.0) + R"(,"absolute+exact"]})");
    }
    double frame_back_step() { return timed(R"({"command":["frame-back-step"]})"); }

private:
    void wait_restart(size_t i, double timeout_s);

    std::string dir_;
    std::vector<pid_t> pids_;
    std::vector<int> sockets_;
    std::vector<std::string> pending_; // what each sent, not yet read as lines
};

} // namespace jektbench
