// jekt ls: the files of one folder or of every folder, with their sizes.
#include <array>
#include <cinttypes>
#include <cstdio>

#include "commands.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"

namespace jektcli {
namespace {

// Lists one folder or all of them through the same print_folder. run_ls opens the card and picks
// the folders; for_each_file supplies the entries in the wanted order, and they are printed as
// they come, without being collected first. Names go through printable on their way out, so a new
// output line should do the same.
constexpr std::string_view kHelp = "usage: jekt ls DEVICE [FOLDER] [--newest-first]\n\n"
                                   "Lists the files of FOLDER (of every folder when FOLDER is omitted), oldest\n"
                                   "first, one per line: size in bytes, then name. A file that was written but\n"
                                   "never closed has no committed size; it is shown with size 0 and marked\n"
                                   "\"(not committed)\". The card is opened read-only: nothing on it changes.\n"
                                   "Files whose entry or chain cannot be believed are listed as they are and\n"
                                   "named on stderr with the reason; nothing is deleted.\n\n"
                                   "  --newest-first   list the newest file first\n";

constexpr std::array kOptions{OptionDef{"newest-first", false}};

void print_folder(Card &card, const std::string &folder, bool newest_first) {
    std::printf("%s:\n", printable(folder).c_str());
    // Counted only to tell an empty folder from one with files, so that its heading never stands
    // alone.
    uint64_t count = 0;
    for_each_file(card, folder, newest_first, [&](const FileEntry &entry) {
        ++count;
        // The width of 12 right-aligns the sizes; a 32-bit size has at most 10 digits, so the
        // names stay in one column.
        std::printf("%12" PRIu32 "  %s%s\n", entry.size, printable(entry.name).c_str(),
                    entry.size == 0 ? "  (not committed)" : "");
    });
    if (count == 0)
        std::printf("  (no files)\n");
}

int run_ls(const ParsedArgs &args) {
    bool newest_first = args.has("newest-first");
    // Declared before the card and therefore destroyed after it.
    Library library;
    Card card(args.positional[0]);
    // The second positional argument is optional, so its presence is tested before it is read.
    if (args.positional.size() > 1) {
        const std::string &folder = args.positional[1];
        folder_info(card, folder); // a clear error for a folder that is not there
        print_folder(card, folder, newest_first);
        return 0;
    }
    for (const FolderInfo &folder : list_folders(card))
        print_folder(card, folder.name, newest_first);
    return 0;
}

} // namespace

const Command kLsCommand{"ls", "list the files of a card with their sizes", kHelp, kOptions, 1, 2, run_ls};

} // namespace jektcli
