// jekt: inspect, copy from, copy to and make dashcam cards and card images.
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.hpp"
#include "errors.hpp"

namespace jektcli {
namespace {

// Both the lookup and the help text use this table, and the help lists commands in this order. A
// new command needs its declaration in commands.hpp, an entry here and a larger array size.
const std::array<const Command *, 10> kCommands = {&kInfoCommand,   &kLsCommand,     &kGetCommand,  &kPutCommand,
                                                   &kMkcardCommand, &kFormatCommand, &kFsckCommand, &kRepairCommand,
                                                   &kMountCommand,  &kUmountCommand};

void print_tool_help() {
    std::printf("usage: jekt COMMAND [ARGS...]\n\n"
                "Reads, writes and makes dashcam cards. DEVICE is a whole-disk block\n"
                "device (/dev/sdb, /dev/mmcblk0) or a card image file.\n\ncommands:\n");
    // string_view text need not end in NUL, so each length is passed to printf explicitly. Names
    // are padded to 8 columns.
    for (const Command *command : kCommands)
        std::printf("  %-8.*s %.*s\n", int(command->name.size()), command->name.data(), int(command->summary.size()),
                    command->summary.data());
    std::printf("\nRun 'jekt COMMAND --help' for the arguments of a command.\n"
                "JEKT_LOG=1 shows the card library's own log lines on stderr.\n");
}

// Names must match exactly; abbreviations are not accepted. Null means there is no such command.
const Command *find_command(std::string_view name) {
    for (const Command *command : kCommands)
        if (command->name == name)
            return command;
    return nullptr;
}

int run_command(const Command &command, const std::vector<std::string> &args) {
    ParsedArgs parsed = parse_args(args, command.options);
    // Help is answered before the arguments are counted, so `jekt put --help` works without the
    // three that put otherwise needs.
    if (parsed.help) {
        std::printf("%.*s", int(command.help.size()), command.help.data());
        return 0;
    }
    size_t count = parsed.positional.size();
    if (count < command.min_positional)
        throw UsageError("missing arguments for " + std::string(command.name));
    if (count > command.max_positional)
        throw UsageError("too many arguments for " + std::string(command.name));
    return command.run(parsed);
}

// Calling the tool with no command prints the same help as asking for it, but returns the usage
// status so that a script notices the mistake.
int run(int argc, char **argv) {
    if (argc < 2) {
        print_tool_help();
        return kExitUsage;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_tool_help();
        return 0;
    }
    const Command *command = find_command(name);
    if (!command)
        throw UsageError("unknown command '" + name + "' (try 'jekt --help')");
    try {
        // With a command and nothing after it, argc is 2 and both ends of the range are equal,
        // which gives an empty argument list.
        return run_command(*command, std::vector<std::string>(argv + 2, argv + argc));
    } catch (const UsageError &error) {
        // Wrong usage is thrown again with a hint that names the command. Other exceptions pass
        // through to main unchanged.
        throw UsageError(std::string(error.what()) + " (try 'jekt " + name + " --help')");
    }
}

} // namespace
} // namespace jektcli

// The last stop for errors, so that they end as one "jekt:" line on stderr. A Failure brings its
// own exit status, such as the 2 that repair uses for an unreadable card; other standard
// exceptions end with kExitFailure.
int main(int argc, char **argv) {
    try {
        return jektcli::run(argc, argv);
    } catch (const jektcli::Failure &failure) {
        std::fprintf(stderr, "jekt: %s\n", failure.what());
        return failure.exit_code();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "jekt: %s\n", error.what());
        return jektcli::kExitFailure;
    }
}
