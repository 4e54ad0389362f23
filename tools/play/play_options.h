// Command line of dashview-play.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace dashview::play {

struct PlayOptions {
    std::array<std::string, 3> files;   // empty = no file for that channel
    std::optional<int> seek_ms;         // seek there once playback runs
    std::optional<double> play_for_s;   // quit after this long
    std::optional<std::string> capture; // capture with this prefix before quitting
    double speed = 1;                   // 0.5, 1, 2, 4, 8 or 16
    bool paused_seek = false;           // land on the seek target and stay paused
    // After landing paused: this many single pictures forward, or back
    // when negative, each one's time printed.
    std::optional<int> steps;
    int volume = 50;
    int brightness = 50;
    int pane_width = 426;
    int pane_height = 240;
    bool quiet = false; // no position lines
    bool help = false;  // --help: print the usage, play nothing
};

// Throws std::invalid_argument with a message for the user.
PlayOptions parse_play_options(int argc, char **argv);

const char *play_usage();

} // namespace dashview::play
