/*
 * Splits a command line into options, positional words and a help flag, guided by a table of known
 * options. parse_args walks the words once, looks each option up in the table and throws
 * UsageError for one that doesn't fit. Callers then query the result through value().
 */
#include "args.hpp"

#include <algorithm>

#include "errors.hpp"

namespace jektcli {

// nullopt means the option was not given; a flag that was given yields an empty string.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

namespace {

const OptionDef *find_option(std::span<const OptionDef> known, std::string_view name) {
    auto it = std::ranges::find(known, name, &OptionDef::name);
    return it == known.end() ? nullptr : &*it;
}

} // namespace

ParsedArgs parse_args(std::span<const std::string> args, std::span<const OptionDef> known) {
    ParsedArgs parsed;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" counts as a positional word, and after "--" so does everything else.
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on, so an unknown option after --help still throws.
            parsed.help = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            auto it = std::ranges::find_if(known, [&](const OptionDef &o) {
                // Exactly two characters, so "-ab" is not split into flags, and an option that
                // takes a value has no short form here.
                return o.short_name != 0 && !o.takes_value && arg.size() == 2 && arg[1] == o.short_name;
            });
            if (it == known.end())
                throw UsageError("unknown option " + arg);
            // Stored under the long name, so value() finds it whichever form was typed.
            parsed.options[std::string(it->name)] = "";
            continue;
        }
        std::string_view body = std::string_view(arg).substr(2);
        size_t eq = body.find('=');
        // Without an equals sign eq is npos and substr returns the whole body.
        std::string_view name = body.substr(0, eq);
        const OptionDef *option = find_option(known, name);
        if (!option)
            throw UsageError("unknown option --" + std::string(name));
        std::string value;
        if (option->takes_value) {
            if (eq != std::string_view::npos)
                value = body.substr(eq + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw UsageError("option --" + std::string(name) + " needs a value");
        } else if (eq != std::string_view::npos) {
            throw UsageError("option --" + std::string(name) + " takes no value");
        }
        // A repeated option overwrites the earlier value, so the last one wins.
        parsed.options[std::string(name)] = value;
    }
    return parsed;
}

} // namespace jektcli
