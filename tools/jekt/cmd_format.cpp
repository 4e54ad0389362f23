// jekt format: prepare a card or a card image for the dashcam in place.
#include <array>
#include <cinttypes>
#include <cstdio>

#include "card_mounts.hpp"
#include "commands.hpp"
#include "errors.hpp"
#include "fat_slot.hpp"
#include "format_sequence.hpp"
#include "library.hpp"

namespace jektcli {
namespace {

// Checks the arguments, then the target, then the tools, and only after that unmounts and erases.
// run_format fills a FormatRequest, hands it to format_whole_card and prints the reported steps
// through step_text. A failed format comes back inside the FormatOutcome, and stage_text turns its
// stage into the words of the error. Moving a check below release_card_mounts would unmount a card
// that is then refused.
constexpr std::string_view kHelp = "usage: jekt format DEVICE [--proportion 1|2|3] [--fat] --yes\n\n"
                                   "Erases DEVICE (a removable card or a card image) and formats it as the\n"
                                   "dashcam does: a 200 MiB FAT32 partition holding the folders SETTING and\n"
                                   "UPGRADE, and the card file system partition over the rest.\n\n"
                                   "  --proportion 1|2|3  space plan of the recording folders (default 1):\n"
                                   "                      1 driving first, 2 event first, 3 parked first\n"
                                   "  --fat               one FAT32 partition over the whole card instead\n"
                                   "  --yes               required: confirms that everything on DEVICE is lost\n\n"
                                   "Only removable cards (USB, MMC, loop devices) and image files are taken. The\n"
                                   "card's mounted partitions are unmounted first; a busy one stops the format.\n"
                                   "Needs mkfs.fat (dosfstools) and mmd (mtools).\n";

constexpr std::array kOptions{OptionDef{"proportion", true}, OptionDef{"fat", false}, OptionDef{"yes", false}};

// A step without a case gives an empty string, which would print as a blank progress line.
const char *step_text(int step) {
    switch (step) {
    case kStepBegun:
        return "format begins";
    case kStepDeleted:
        return "partition entries deleted";
    case kStepFatCreated:
        return "FAT32 partition entry created";
    case kStepCardFsCreated:
        return "card file system partition entry created";
    case kStepCardFsFormatted:
        return "card file system formatted";
    case kStepLibraryDone:
        return "FAT32 file system made; format completed";
    default:
        return "";
    }
}

// The default arm words the kStageFatFileSystem stage, which has no case of its own; a new stage
// added without a case would be reported under that text too.
const char *stage_text(int stage) {
    switch (stage) {
    case kStageDiskInfo:
        return "finding disk information";
    case kStageDelete:
        return "deleting partitions";
    case kStageCreateFat:
        return "creating the FAT32 partition";
    case kStageCreateCardFs:
        return "creating the card file system partition";
    case kStageFormat:
        return "formatting the card file system partition";
    default:
        return "making the FAT32 file system";
    }
}

int run_format(const ParsedArgs &args) {
    FormatRequest request;
    request.device = args.positional[0];
    request.brix = !args.has("fat");
    std::string plan = args.value("proportion").value_or("1");
    if (plan != "1" && plan != "2" && plan != "3")
        throw UsageError("the proportion must be 1, 2 or 3, not '" + plan + "'");
    // The check above leaves exactly one digit, so subtracting '0' gives its value: "2" becomes 50
    // - 48 = 2.
    request.proportion = plan[0] - '0';
    if (!args.has("yes"))
        throw UsageError("formatting erases " + request.device + "; add --yes to go ahead");
    if (request.device.find("@@") != std::string::npos)
        throw Failure("cannot format " + request.device + ": mtools cannot take a path containing '@@'");
    CardIdentity id = check_format_target(request.device);
    check_fat_tools();
    std::printf("formatting %s (%s, %" PRIu64 " MiB)\n", request.device.c_str(),
                id.model.empty() ? "unknown model" : id.model.c_str(), id.size_bytes >> 20);
    release_card_mounts(request.device);
    // Declared outside the block so that it outlives the Library, which is destroyed before a
    // failure is reported.
    FormatOutcome outcome;
    {
        Library library;
        outcome = format_whole_card(request, [](int step, int) {
            // A failed step gets no progress line; the failure is worded below from the outcome.
            if (step != kStepFailed)
                std::printf("  %s\n", step_text(step));
        });
    }
    if (outcome.failure) {
        // The library's codes in words; other failures come with their own.
        const int code = outcome.failure->stage == kStageFatFileSystem ? 0 : outcome.failure->code;
        // A failure in the FAT32 file system stage has its code taken as 0, so outcome.detail is
        // shown; a nonzero code from another stage goes through describe_code. An empty detail
        // ends the message right after the stage.
        const std::string detail = code != 0 ? describe_code(code) : outcome.detail;
        throw Failure("formatting " + request.device + " failed while " + stage_text(outcome.failure->stage) +
                      (detail.empty() ? "" : ": " + detail));
    }
    return 0;
}

} // namespace

const Command kFormatCommand{"format", "format a card or card image in place", kHelp, kOptions, 1, 1, run_format};

} // namespace jektcli
