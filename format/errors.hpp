// Failures a command reports: one line on stderr and a non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

namespace jektcli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The message is printed after "jekt: " as it is.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string &message, int exit_code = kExitFailure)
        : std::runtime_error(message), exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

// A command line that cannot be understood.
class UsageError : public Failure {
public:
    explicit UsageError(const std::string &message) : Failure(message, kExitUsage) {}
};

// "<what>: <strerror(errno)>" for a failed system call.
std::string errno_message(const std::string &what, int error);

} // namespace jektcli
