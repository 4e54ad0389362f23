/*
 * Joins what failed and the system's error text into one message.
 */
#include "errors.hpp"

#include <cstring>

namespace jektcli {

std::string errno_message(const std::string &what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace jektcli
