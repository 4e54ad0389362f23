// Command-line parsing shared by every command.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jektcli {

struct OptionDef {
    std::string_view name; // without the leading "--"
    bool takes_value;
    char short_name = 0; // "-f" for "--foreground"; flags only
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options; // flags map to ""
    bool help = false;

    bool has(std::string_view name) const { return options.contains(name); }
    std::optional<std::string> value(std::string_view name) const;
};

// Accepts "--name", "--name VALUE", "--name=VALUE", a flag's "-X", "-h"/"--help" and "--"
// (everything after it is positional). Throws UsageError for anything else
// that starts with "-" (a lone "-" is positional).
ParsedArgs parse_args(std::span<const std::string> args, std::span<const OptionDef> known);

} // namespace jektcli
