/*
 * Parses a size such as "2GiB" into MiB, here 2048. The number must be followed directly by a unit
 * in either case, so a bare "512" is refused.
 */
#include "size.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace jektcli {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<uint64_t> unit_mib(std::string_view unit) {
    std::string u = lower(unit);
    if (u == "m" || u == "mib")
        return 1;
    if (u == "g" || u == "gib")
        return 1024;
    return std::nullopt;
}

} // namespace

std::optional<uint64_t> parse_size_mib(std::string_view text) {
    uint64_t number = 0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    if (first == last || !std::isdigit(static_cast<unsigned char>(*first)))
        return std::nullopt;
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc())
        return std::nullopt;
    std::optional<uint64_t> scale = unit_mib(std::string_view(end, last));
    // Dividing the limit first catches overflow before the multiplication: with a scale of 1024
    // the largest number accepted is 2^54 - 1.
    if (!scale || number > std::numeric_limits<uint64_t>::max() / *scale)
        return std::nullopt;
    return number * *scale;
}

} // namespace jektcli
