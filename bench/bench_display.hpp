// What the playback benchmark needs around it: an X server to draw into
// (a private Xvfb unless DISPLAY is set) and running the recordings
// generator.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace jektbench {

class DisplayServer {
public:
  DisplayServer(); // throws std::runtime_error when no server can be had
  ~DisplayServer();
  DisplayServer(const DisplayServer &) = delete;
  DisplayServer &operator=(const DisplayServer &) = delete;

private:
  pid_t pid_ = -1;
};

// CPU seconds the private X server has used (0 on a display of the user's).
double display_server_cpu();

// Runs a program with an argument vector; throws when it fails.
void run_program(const std::vector<std::string> &argv);

} // namespace jektbench
