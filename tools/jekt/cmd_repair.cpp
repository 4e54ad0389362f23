// jekt repair: the repairing open of a card, on request.
#include <cinttypes>
#include <cstdio>

#include "card_check.h"
#include "commands.hpp"
#include "device.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"

namespace jektcli {
namespace {

constexpr std::string_view kHelp = "usage: jekt repair DEVICE\n\n"
                                   "Writes to the card what every other reading command only works out in\n"
                                   "memory: chains left open by a power cut are closed, and a recording that\n"
                                   "was never closed is committed with a whole-cluster size. Prints what the\n"
                                   "check finds before, each recording committed, and what is left after.\n"
                                   "Damaged files are reported, never deleted.\n\n"
                                   "exit status: 0 the card is clean afterwards, 1 findings remain, 2 the card\n"
                                   "cannot be read or written\n";

// An unreadable card ends the command with exit status 2, whereas findings are only printed and
// returned. `when` labels the output of the two passes, "before" and "after".
jekt::check::Report check(const std::string &device, const char *when) {
    jekt::check::Report report = jekt::check::check_card_path(device);
    if (report.unreadable)
        throw Failure(device + ": " + report.error, 2);
    std::printf("%s: %s\n", when, report.summary().c_str());
    for (const std::string &line : report.findings)
        std::printf("  %s\n", line.c_str());
    return report;
}

// Opening a never-closed recording for reading commits its size.
void commit_never_closed(Card &card) {
    for (const FolderInfo &folder : list_folders(card))
        for_each_file(card, folder.name, false, [&](const FileEntry &entry) {
            // Size 0 marks a recording that was never closed. One that the library has logged as
            // damaged is left alone, because the repair reports such files and does not commit
            // them.
            if (entry.size != 0 || !Library::damage_of("/" + folder.name + "/" + entry.name).empty())
                return;
            CardPath path{folder.name, entry.name};
            CardFile file(card, path.text(), "r");
            stFILE_INFO info{};
            // The committed size has to be read while the handle is still open. If that query
            // fails, the file is still closed and only the "committed" line is left out.
            const bool known = CL_Marl_Get_FileInfo(card.dev(), file.fd(), &info) == 0;
            file.close();
            const uint32_t size = info.size;
            if (known)
                std::printf("committed %s with %" PRIu32 " bytes (never closed)\n", printable(path.text()).c_str(),
                            size);
        });
}

int run_repair(const ParsedArgs &args) {
    const std::string &device = args.positional[0];
    try {
        // The refusal is thrown again with status 2, because the help text reserves status 1 for
        // findings that remain.
        check_card_device(device);
    } catch (const Failure &refused) {
        throw Failure(refused.what(), 2);
    }
    check(device, "before");
    {
        // The inner block closes the card and then stops the library before the second check, so
        // that check looks at the card after the repairing mount has ended.
        Library library;
        try {
            Card card(device, Card::Use::repair);
            commit_never_closed(card);
        } catch (const Failure &failure) {
            throw Failure(failure.what(), 2);
        }
    }
    // The exit status comes from the second check alone; findings that the repair removed do not
    // count.
    return check(device, "after").exit_code();
}

} // namespace

const Command kRepairCommand{"repair",  "write the repairs that reading only works out in memory", kHelp, {}, 1, 1,
                             run_repair};

} // namespace jektcli
