// A progress line for long copies, shown only when stderr is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace jektcli {

class Progress {
public:
    Progress(std::string label, uint64_t total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(uint64_t done);

private:
    std::string label_;
    uint64_t total_;
    int last_percent_ = -1;
    bool shown_;
};

// Copies check this between chunks so that Ctrl-C (or SIGTERM) ends them
// through their normal clean-up.
void catch_interrupts();
bool interrupted();

} // namespace jektcli
