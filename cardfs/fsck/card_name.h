// What a file name on the card may be: the rule the check judges stored
// names by, and the one a new name must pass before it is written.
#pragma once

#include <cstddef>
#include <string>

namespace jekt::check {

// A file entry spreads its name over three 13-character slots; the
// dashcam's names never fall below 9.
constexpr size_t kMinNameLength = 9;
constexpr size_t kMaxNameLength = 39;

// Why the characters of `name` cannot stand as a name on the card (holds
// '/', control characters or bytes above 0x7E), or empty.
std::string name_fault(const std::string &name);

} // namespace jekt::check
