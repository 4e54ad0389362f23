// The sub-commands of `jekt`.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "args.hpp"

namespace jektcli {

// One entry of the command table. run_command checks the positional count against both limits,
// inclusive, before it calls `run`, whose return value becomes the exit status. The views and the
// option span own nothing, so what they refer to must outlive the entry.
struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view help; // full text printed by `jekt NAME --help`
    std::span<const OptionDef> options;
    size_t min_positional;
    size_t max_positional;
    int (*run)(const ParsedArgs &args);
};

extern const Command kInfoCommand;
extern const Command kLsCommand;
extern const Command kGetCommand;
extern const Command kPutCommand;
extern const Command kMkcardCommand;
extern const Command kFormatCommand;
extern const Command kFsckCommand;
extern const Command kRepairCommand;
extern const Command kMountCommand;
extern const Command kUmountCommand;

} // namespace jektcli
