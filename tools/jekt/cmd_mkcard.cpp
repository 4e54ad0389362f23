// jekt mkcard: make a card image formatted as the dashcam formats a card.
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.hpp"
#include "errors.hpp"
#include "fat_slot.hpp"
#include "folder_plan.hpp"
#include "format_card.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"
#include "size.hpp"

namespace jektcli {
namespace {

// Builds a card image in stages, each of which needs the one before: an empty file of the full
// size, the partitions and card file system from format_card, then the FAT32 content from
// make_fat_slot. run_mkcard validates the arguments, the path and the tools before NewImage
// creates anything. NewImage then owns the file and deletes it if an exception ends the work
// before keep() is called. The summary and the warning about small folders come after that, so
// trouble in them does not cost the finished image.
constexpr std::string_view kHelp =
    "usage: jekt mkcard IMAGE --size SIZE [--proportion 1|2|3] [--label LABEL] [--force]\n\n"
    "Creates the card image IMAGE (a sparse file) and formats it as the dashcam\n"
    "formats a card: a 200 MiB FAT32 partition holding the folders SETTING and\n"
    "UPGRADE, and the card file system partition over the rest with the folders\n"
    "DRIVING, EVENT, PARKED and PHOTO (5000 files each).\n\n"
    "  --size SIZE         card size in MiB or GiB: 512M, 4096M, 2G (at least 256M)\n"
    "  --proportion 1|2|3  space plan of the recording folders (default 1):\n"
    "                      1 driving first (DRIVING 50%, EVENT 28%, PARKED 20%, PHOTO 2%)\n"
    "                      2 event first   (45%, 33%, 20%, 2%)\n"
    "                      3 parked first  (40%, 38%, 20%, 2%)\n"
    "  --label LABEL       FAT32 volume label, up to 11 characters (default DASHCAM)\n"
    "  --force             replace IMAGE if it exists\n\n"
    "Needs mkfs.fat (dosfstools) and mmd (mtools). Block devices are refused.\n";

constexpr std::array kOptions{OptionDef{"size", true}, OptionDef{"proportion", true}, OptionDef{"label", true},
                              OptionDef{"force", false}};
constexpr uint64_t kMinMib = 256;
// 2048 sectors of 512 bytes make a MiB, and the division rounds down to 2097151. A card of 2097152
// MiB would need 4294967296 sectors, one more than 32 bits can hold.
constexpr uint64_t kMaxMib = 0xFFFFFFFFull / 2048; // sector counts are 32-bit

// Text that is missing or cannot be parsed is a UsageError; a well-formed size outside kMinMib to
// kMaxMib, both of which are allowed, is a Failure.
uint64_t card_size_mib(const ParsedArgs &args) {
    std::optional<std::string> text = args.value("size");
    if (!text)
        throw UsageError("--size is required");
    std::optional<uint64_t> mib = parse_size_mib(*text);
    if (!mib)
        throw UsageError("bad size '" + *text + "': use whole MiB or GiB such as 512M or 2G");
    if (*mib < kMinMib)
        throw Failure("a card of " + *text +
                      " leaves no room beside the 200 MiB FAT32 partition; "
                      "the least is 256M");
    if (*mib > kMaxMib)
        throw Failure("a card of " + *text + " is too large; the most is " + std::to_string(kMaxMib) + "M");
    return *mib;
}

// Returns 1, 2 or 3 and nothing else, which print_summary relies on when it dereferences
// folder_shares(plan).
int proportion(const ParsedArgs &args) {
    std::string text = args.value("proportion").value_or("1");
    if (text != "1" && text != "2" && text != "3")
        throw UsageError("the proportion must be 1, 2 or 3, not '" + text + "'");
    return text[0] - '0';
}

std::string volume_label(const ParsedArgs &args) {
    std::string label = args.value("label").value_or("DASHCAM");
    // The length is judged once, up front; the loop can only turn valid to false. Thus "dash-cam"
    // becomes "DASH-CAM" and passes, while an empty label or one of 12 characters fails.
    bool valid = !label.empty() && label.size() <= 11;
    for (char &c : label) {
        // The cast to unsigned char is needed because toupper and isalnum are undefined for
        // negative values, which a plain char above 0x7F can have.
        c = char(std::toupper(static_cast<unsigned char>(c)));
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ');
    }
    if (!valid)
        throw UsageError("a label has 1 to 11 letters, digits, spaces, '_' or '-'");
    return label;
}

void check_image_path(const std::string &image, bool force) {
    if (image.find("@@") != std::string::npos)
        throw Failure("cannot make " + image + ": mtools cannot take a path containing '@@'");
    struct stat st {};
    // A failed stat is no error here: usually the file does not exist yet, and if the path is bad,
    // the open in NewImage reports why.
    if (::stat(image.c_str(), &st) != 0)
        return;
    // Tested before force is looked at, so --force cannot turn mkcard loose on a block device.
    if (S_ISBLK(st.st_mode))
        throw Failure("mkcard makes card images; " + image + " is a block device");
    if (!S_ISREG(st.st_mode))
        throw Failure("cannot make " + image + ": it exists and is not a regular file");
    if (!force)
        throw Failure(image + " exists (use --force to replace it)");
}

// The image being made; removed again unless the whole card was made.
class NewImage {
public:
    NewImage(const std::string &path, uint64_t mib, bool force) : path_(path) {
        // O_EXCL makes the open fail if a file has appeared since check_image_path ran. With
        // --force, O_TRUNC empties an existing image at once, so its old content is gone even if a
        // later step fails.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
        int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0)
            throw Failure(errno_message("cannot create " + path, errno));
        created_ = true;
        // Growing the empty file writes no data, which is what makes the image sparse; unwritten
        // parts read as zeros.
        int done = ::ftruncate(fd, off_t(mib * 1024 * 1024));
        // Saved before close, which may change errno.
        int error = errno;
        ::close(fd);
        if (done != 0)
            throw Failure(errno_message("cannot size " + path, error));
    }
    ~NewImage() {
        if (created_ && !kept_)
            ::unlink(path_.c_str());
    }
    // A copy would have its own kept_ flag and could delete an image that the other one has kept.
    NewImage(const NewImage &) = delete;
    NewImage &operator=(const NewImage &) = delete;
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool created_ = false;
    bool kept_ = false;
};

void print_summary(const std::string &image, const CardLayout &layout, int plan, const std::string &label) {
    // Dividing sectors by 2048 gives MiB: 8388608 sectors are 4096 MiB.
    std::printf("%s: card of %" PRIu32 " sectors (%" PRIu32 " MiB)\n", image.c_str(), layout.disk_sectors,
                layout.disk_sectors / 2048);
    std::printf("  FAT32 partition: first sector %" PRIu32 ", %" PRIu64 " sectors, label %s, folders "
                "SETTING and UPGRADE\n",
                kFatSlotFirstSector, kFatSlotMib * 2048, label.c_str());
    std::printf("  card file system partition: %" PRIu32 " sectors (%" PRIu64 " MiB), folders", layout.card_fs_sectors,
                layout.card_fs_mib);
    std::array<FolderShare, 4> shares = *folder_shares(plan);
    // Each share ends in a comma, the last one too, because the file count printed next continues
    // the list.
    for (const FolderShare &share : shares)
        std::printf(" %.*s %u%%,", int(share.name.size()), share.name.data(), share.percent);
    std::printf(" %" PRIu32 " files each\n", kFolderMaxFiles);
}

// A folder no larger than its reserve keeps one recording: each new one
// deletes every older one. The card is still made; the user should know.
void warn_small_folders(const std::string &image) {
    Library library;
    Card card(image);
    for (const FolderInfo &folder : list_folders(card)) {
        uint64_t reserve = folder_reserve_bytes(folder.name);
        // Equality counts as too small: with a reserve of 100 MiB, a folder of 100 MiB is warned
        // about and one of 101 MiB is not.
        if (folder.total <= reserve)
            std::fprintf(stderr,
                         "jekt: warning: folder %s holds %" PRIu64 " MiB, not more than the %" PRIu64
                         " MiB kept free in it: every new recording there deletes all older ones\n",
                         printable(folder.name).c_str(), folder.total >> 20, reserve >> 20);
    }
}

int run_mkcard(const ParsedArgs &args) {
    const std::string &image = args.positional[0];
    uint64_t mib = card_size_mib(args);
    int plan = proportion(args);
    std::string label = volume_label(args);
    bool force = args.has("force");
    check_image_path(image, force);
    check_fat_tools();
    NewImage made(image, mib, force);
    // Declared outside the block because print_summary needs it after the Library is gone.
    CardLayout layout;
    {
        // The library lets go of the image before mkfs.fat and mtools write it.
        Library library;
        layout = format_card(image, plan);
    }
    make_fat_slot(image, label);
    // Must follow make_fat_slot: called earlier, it would leave a half-made image behind when that
    // step throws.
    made.keep();
    print_summary(image, layout, plan, label);
    warn_small_folders(image);
    return 0;
}

} // namespace

const Command kMkcardCommand{"mkcard", "make a formatted card image", kHelp, kOptions, 1, 1, run_mkcard};

} // namespace jektcli
