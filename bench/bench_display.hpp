// What the playback benchmark needs around it: the CPU other processes
// (the X server, other players) use, and running other programs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace jektbench {

// CPU seconds (user + system) process `pid` has used so far; 0 when it
// cannot be read (pid -1: a display of the user's).
double process_cpu(pid_t pid);

// Starts a program with an argument vector and extra NAME=VALUE
// environment entries; throws when it cannot.
pid_t start_program(const std::vector<std::string> &argv, const std::vector<std::string> &env);

// Runs a program with an argument vector; throws when it fails.
void run_program(const std::vector<std::string> &argv);

} // namespace jektbench
