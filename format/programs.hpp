// Running helper programs (mkfs.fat, mtools) with an argument vector,
// never through a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jektcli {

// Looks in PATH, then in /usr/sbin and /sbin, which ordinary users often
// lack in PATH although dosfstools installs there.
std::optional<std::string> find_program(std::string_view name);

struct ProgramResult {
    int exit_code = -1; // -1: did not start or ended by a signal
    std::string output; // stdout and stderr together
};

// argv[0] is the program's path. `extra_env` entries ("NAME=value") are
// added to this process's environment for the child.
ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env = {});

} // namespace jektcli
