// Card sizes on the command line: a whole number and a binary unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace jektcli {

// "512M", "512MiB", "2G", "2GiB" (unit letters in either case) -> MiB.
// Anything else, a missing unit included, is refused.
std::optional<uint64_t> parse_size_mib(std::string_view text);

} // namespace jektcli
