// jekt put: write a local file onto a card as the dashcam writes a recording.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "card_name.h"
#include "commands.hpp"
#include "errors.hpp"
#include "library.hpp"
#include "listing.hpp"
#include "printable.hpp"
#include "progress.hpp"

namespace jektcli {
namespace {

constexpr std::string_view kHelp = "usage: jekt put DEVICE FILE /FOLDER/NAME\n\n"
                                   "Writes FILE onto the card as /FOLDER/NAME, the way the dashcam records:\n"
                                   "a new file, written front to back, then closed. When the folder is short\n"
                                   "of space or of file entries the card library first deletes its oldest\n"
                                   "recordings, as the dashcam does, and says which. NAME must be 9 to 39\n"
                                   "characters long, of printable ASCII (no '/'), as `jekt fsck` expects, and\n"
                                   "new in FOLDER; a card file holds at most 256 MiB.\n";

constexpr size_t kWriteChunk = 64 * 1024;
// 2048 * 128 * 1024 is 268,435,456 bytes, the 256 MiB named in the help text. The ull suffix makes
// the product 64-bit, matching the size it is compared with.
constexpr uint64_t kMaxFileBytes = 2048ull * 128 * 1024;

class SourceFile {
public:
    // Opens the source and records its size once. check_source_size, check_target and the progress
    // display all work from that figure, so a missing or unsuitable source is refused before the
    // card is opened.
    explicit SourceFile(const std::string &path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw Failure(errno_message("cannot read " + path, errno));
        struct stat st {};
        bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
        // The descriptor is closed by hand here because the destructor does not run for an object
        // whose constructor throws. Directories, pipes and devices are refused: their st_size is
        // not a length that the size checks could rely on.
        if (!regular) {
            ::close(fd_);
            throw Failure("cannot read " + path + ": not a regular file");
        }
        size_ = uint64_t(st.st_size);
    }
    ~SourceFile() { ::close(fd_); }
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    uint64_t size() const { return size_; }
    // Returns the bytes read, which may be fewer than asked for, and 0 at the end of the file,
    // which ends the loop in copy_in. A read cut short by a signal is repeated, so EINTR is not
    // reported as a read failure.
    size_t read(unsigned char *buffer, size_t count) {
        ssize_t n;
        do
            n = ::read(fd_, buffer, count);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw Failure(errno_message("cannot read " + path_, errno));
        return size_t(n);
    }

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// The card holds only what its check accepts: a name `fsck` would report
// is never written.
void check_name(const CardPath &target) {
    using namespace jekt::check;
    const size_t length = target.name.size();
    // Both limits are inclusive. The name goes through printable() in these messages because it
    // has not passed the check yet and may hold control characters.
    if (length < kMinNameLength || length > kMaxNameLength)
        throw Failure("cannot create " + printable(target.text()) + ": a name must be " +
                      std::to_string(kMinNameLength) + " to " + std::to_string(kMaxNameLength) +
                      " characters long, not " + std::to_string(length));
    // name_fault gives the reason in words, and an empty string means the name is acceptable.
    if (std::string why = name_fault(target.name); !why.empty())
        throw Failure("cannot create " + printable(target.text()) + ": the name " + why +
                      "; a name on the card is printable ASCII without '/'");
}

// A listing uses size 0 for a recording that was never closed, so an empty file could not be told
// from an unfinished one. A file of exactly 268,435,456 bytes is accepted.
void check_source_size(const std::string &path, uint64_t size) {
    if (size == 0)
        throw Failure("cannot write " + path + ": it is empty, and the card cannot hold an empty file");
    if (size > kMaxFileBytes)
        throw Failure("cannot write " + path + ": " + std::to_string(size) +
                      " bytes is more than the 256 MiB a card file can hold");
}

// folder_info comes first because it throws when the folder does not exist. The size is compared
// with the folder's total space, not its free space, since the library makes room by deleting old
// recordings; only a file larger than the whole folder is hopeless.
void check_target(Card &card, const CardPath &target, uint64_t size) {
    FolderInfo folder = folder_info(card, target.folder);
    if (find_file(card, target.folder, target.name))
        throw Failure("cannot create " + target.text() + ": a file of that name exists on " + card.path());
    if (size > folder.total)
        throw Failure("cannot write " + target.text() + ": " + std::to_string(size) + " bytes do not fit into folder " +
                      target.folder + " (" + std::to_string(folder.total) + " bytes)");
}

// What the library deleted to make room, as it reports it.
std::vector<std::string> g_deleted;

// The callback has no parameter for caller data, so the paths go into a global list. The text is
// copied by its given length, without relying on a terminating NUL, and a negative length counts
// as 0.
void note_deleted(int, int length, const char *path) {
    g_deleted.emplace_back(path, size_t(length > 0 ? length : 0));
}

// Says what the library deleted, once, also when the put fails: the
// library reclaims space on opening and again while writing.
class DeletionReport {
public:
    // Must be constructed before the card file is opened for writing, or deletions made by that
    // open would be missed. `own` is the path being written, which is kept out of the list of
    // older recordings.
    explicit DeletionReport(std::string own) : own_(std::move(own)) {
        CL_Marl_File_Delete_Callback_Register(note_deleted);
    }
    // Covers the paths that leave by an exception. run_put declares the report before the
    // CardFile, so it is destroyed after it and can still include deletions made while the file is
    // being closed.
    ~DeletionReport() { print(); }
    DeletionReport(const DeletionReport &) = delete;
    DeletionReport &operator=(const DeletionReport &) = delete;
    // The flag makes the second call, from the destructor after a successful put, do nothing.
    void print() {
        if (!printed_)
            report_deleted(own_);
        printed_ = true;
    }

private:
    static void report_deleted(const std::string &own);
    std::string own_;
    bool printed_ = false;
};

void DeletionReport::report_deleted(const std::string &own) {
    std::vector<std::string> others;
    // Paths are escaped only after the comparison, since `own` is kept in its raw form.
    for (const std::string &path : g_deleted)
        if (path != own)
            others.push_back(printable(path));
    if (others.empty())
        return;
    std::string list;
    for (const std::string &path : others)
        list += (list.empty() ? "" : ", ") + path;
    std::printf("deleted %zu older recording%s to make room: %s\n", others.size(), others.size() == 1 ? "" : "s",
                list.c_str());
}

// A file that failed half-way is deleted, so it never looks complete; when
// even that fails it stays uncommitted, which `ls` and `fsck` show.
std::string give_up(Card &card, CardFile &file, const CardPath &target) {
    // release() takes the handle away from the CardFile, so its destructor does not close a file
    // that has just been discarded. After a failed discard no close follows either, which is why
    // the file stays uncommitted.
    if (CL_Marl_File_Discard(card.dev(), file.release()) == 0)
        return "; nothing of " + target.text() + " is left on the card";
    return "; " + target.text() + " is left on the card uncommitted (listed as not committed)";
}

// Copies in chunks of up to 64 KiB until the source reports its end: 150,000 bytes from full reads
// go over as 65,536, 65,536 and 18,928. The returned count is what was really copied, and run_put
// prints it.
uint64_t copy_in(Card &card, CardFile &file, const CardPath &target, SourceFile &source) {
    std::vector<unsigned char> buffer(kWriteChunk);
    Progress progress(target.text(), source.size());
    uint64_t done = 0;
    while (size_t n = source.read(buffer.data(), buffer.size())) {
        // Checked between chunks, before the next one is written, so `done` counts only chunks the
        // card has taken completely.
        if (interrupted())
            throw Failure("interrupted after " + std::to_string(done) + " bytes" + give_up(card, file, target));
        // A short write counts as a failure just like an error return; the rest of the chunk is
        // not retried. The casts to int lose nothing because n is at most 65,536.
        if (CL_Marl_File_Write(card.dev(), buffer.data(), int(n), file.fd()) != int(n)) {
            // errno is saved at once, because building the message and discarding the file can
            // both change it.
            const int error = errno;
            throw Failure(errno_message("writing " + target.text() + " on " + card.path() + " failed after " +
                                            std::to_string(done) + " bytes",
                                        error) +
                          give_up(card, file, target));
        }
        done += n;
        progress.update(done);
    }
    return done;
}

// Checks that need only the arguments and the source come first, so a bad name or size fails
// before the library starts. The order of the locals matters too: they are destroyed in reverse,
// which closes the file, then the card, and stops the library last.
int run_put(const ParsedArgs &args) {
    const std::string &source_path = args.positional[1];
    CardPath target = parse_card_path(args.positional[2]);
    check_name(target);
    SourceFile source(source_path);
    check_source_size(source_path, source.size());
    catch_interrupts();
    Library library;
    Card card(args.positional[0], Card::Use::write);
    check_target(card, target, source.size());
    DeletionReport deletions(target.text());
    CardFile file(card, target.text(), "w");
    uint64_t written = copy_in(card, file, target, source);
    // Closed explicitly so that a failed close throws before the success line is printed; the
    // destructor would ignore the result.
    file.close();
    deletions.print();
    std::printf("%s: %" PRIu64 " bytes written to %s\n", target.text().c_str(), written, card.path().c_str());
    return 0;
}

} // namespace

// Minimum and maximum are both 3, so run_put can index positional 0 to 2 without testing the
// count.
const Command kPutCommand{"put", "write a file onto a card", kHelp, {}, 3, 3, run_put};

} // namespace jektcli
