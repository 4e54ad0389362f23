// Runs dashview-play from a test through the shell and reads what it
// printed on standard output.
#pragma once

#include <cstdio>
#include <string>

namespace playtest {

// Standard output of `command`; its raw wait status in `status`.
inline std::string run_and_read(const std::string &command, int *status) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    *status = pclose(pipe);
    return out;
}

} // namespace playtest
