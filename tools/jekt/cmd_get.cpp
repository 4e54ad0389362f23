// jekt get: copy one file from a card to the local file system.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "backup_copy.h"
#include "backup_names.h"
#include "card_file_source.h"
#include "commands.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"
#include "progress.hpp"

namespace fs = std::filesystem;
namespace backup = dashview::backup;

namespace jektcli {
namespace {

// Settles the local output path first, then opens the card, finds the file and copies it. run_get
// rejects an unusable destination before the card is touched, and looks the file up before
// copy_out opens it, so that a missing file and a damaged one get different messages. copy_out
// joins the card file, the progress display and the interrupt flag in one CopyVerified call and
// turns its status into a byte count or a Failure.
constexpr std::string_view kHelp = "usage: jekt get DEVICE /FOLDER/NAME [OUT] [--force] [--sha256]\n\n"
                                   "Copies the card file /FOLDER/NAME to OUT (default: NAME in the current\n"
                                   "directory; into OUT/NAME when OUT is a directory). The copy is written\n"
                                   "under a temporary name, read back from the disk, compared with what was\n"
                                   "read from the card (SHA-256), and renamed when both agree.\n\n"
                                   "A NAME that holds a path separator, a control character or bytes that are\n"
                                   "not UTF-8 is not used as a file name on this computer: give OUT instead.\n\n"
                                   "A file that was written but never closed gets a whole-cluster size when\n"
                                   "it is opened, and that size is what is copied. The card is opened\n"
                                   "read-only: nothing on it changes (`jekt repair` writes such repairs).\n\n"
                                   "  --force    replace OUT (and OUT.sha256) if it exists\n"
                                   "  --sha256   also write OUT.sha256, which `sha256sum -c` checks\n";

constexpr std::array kOptions{OptionDef{"force", false}, OptionDef{"sha256", false}};

// A name from the card becomes a file name only when it cannot reach
// outside the folder it is put in.
fs::path card_name(const CardPath &source) {
    // The fault is reported with the name in printable form, since the name may hold the very
    // bytes that made it unusable.
    backup::NameFault fault = backup::CheckFileName(source.name);
    if (fault != backup::NameFault::kNone)
        throw Failure("the card name " + backup::PrintableName(source.name) + " " + backup::DescribeNameFault(fault) +
                      "; give OUT to name the copy");
    return source.name;
}

fs::path output_path(const ParsedArgs &args, const CardPath &source) {
    // Positional 0 is the device, 1 the card path and 2 the optional OUT, so fewer than three
    // means that OUT was left out.
    if (args.positional.size() < 3)
        return card_name(source);
    fs::path out = args.positional[2];
    // The card's name is checked only where it is used: with an OUT that is not a directory, a
    // name unfit for this computer can still be copied.
    if (fs::is_directory(out))
        out /= card_name(source);
    return out;
}

// The number of bytes copied.
uint64_t copy_out(Card &card, const CardPath &source, const fs::path &out, const ParsedArgs &args) {
    backup::CardFileSource file(card.dev(), source.text());
    if (!file.IsOpen()) {
        // An empty reason means that no damage is known for the file, and the message then stops
        // at the failed open.
        std::string why = Library::damage_of(source.text());
        throw Failure("cannot open " + printable(source.text()) + " on " + card.path() +
                      (why.empty() ? std::string() : ": the file is damaged: " + why));
    }
    Progress progress(source.text(), file.Size());
    backup::CopyOptions options;
    options.replace = args.has("force");
    options.writeChecksum = args.has("sha256");
    // The total is ignored because Progress already got the size when it was built. The lambda
    // holds a reference to progress, which must therefore outlive the copy.
    options.progress = [&progress](uint64_t done, uint64_t) { progress.update(done); };
    options.cancelled = interrupted;
    backup::CopyResult result = backup::CopyVerified(file, out.string(), options);
    switch (result.status) {
    case backup::CopyStatus::kOk:
        return result.bytes;
    case backup::CopyStatus::kCancelled:
        throw Failure("interrupted; nothing was written");
    // Can happen although run_get tested OUT: that test does not look at OUT.sha256, and OUT may
    // have appeared since.
    case backup::CopyStatus::kExists:
        throw Failure(out.string() + (options.writeChecksum ? " or its .sha256" : "") +
                      " exists (use --force to replace it)");
    // result.bytes is used here as the count reached before the read failed, set against the full
    // size.
    case backup::CopyStatus::kReadFailed:
        throw Failure("reading " + source.text() + " failed after " + std::to_string(result.bytes) + " of " +
                      std::to_string(file.Size()) + " bytes; nothing was written");
    default:
        break;
    }
    std::string what = out.string() + ": " + backup::DescribeCopyStatus(result.status);
    // An error of 0 means there is no system error to add, so the status description stands alone.
    throw Failure((result.error ? errno_message(what, result.error) : what) + "; nothing was written");
}

int run_get(const ParsedArgs &args) {
    CardPath source = parse_card_path(args.positional[1]);
    fs::path out = output_path(args, source);
    bool force = args.has("force");
    // output_path has already gone into a directory given as OUT, so this catches a directory that
    // bears the name of the copy itself, such as OUT/NAME.
    if (fs::is_directory(out))
        throw Failure(out.string() + " is a directory");
    if (fs::exists(out) && !force)
        throw Failure(out.string() + " exists (use --force to replace it)");
    catch_interrupts();
    Library library;
    Card card(args.positional[0]);
    // Called for its error: a folder that is not on the card is named as such, not as a missing
    // file.
    folder_info(card, source.folder);
    std::optional<FileEntry> entry = find_file(card, source.folder, source.name);
    if (!entry)
        throw Failure("no file " + source.text() + " on card " + card.path());
    if (entry->size == 0)
        std::fprintf(stderr,
                     "jekt: note: %s was never closed; it is copied with a "
                     "whole-cluster size\n",
                     source.text().c_str());
    // The size printed is the one copy_out returns, as entry->size is 0 for a file that was never
    // closed.
    uint64_t size = copy_out(card, source, out, args);
    std::printf("%s: %" PRIu64 " bytes to %s\n", source.text().c_str(), size, out.c_str());
    return 0;
}

} // namespace

const Command kGetCommand{"get", "copy a file from a card", kHelp, kOptions, 2, 3, run_get};

} // namespace jektcli
