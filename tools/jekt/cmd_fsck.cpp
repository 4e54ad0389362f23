// jekt fsck: a read-only consistency check of a card.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "card_check.h"
#include "card_lock.h"
#include "commands.hpp"
#include "device.hpp"
#include "errors.hpp"

namespace jektcli {
namespace {

// Vets the device, takes a shared lock, lets check_card_path build a Report and prints it. The
// SharedLock in run_fsck lives until the function returns, so a lock it obtained covers the whole
// check. Findings, folder totals and the summary go to stdout; a busy or unreadable card is told
// on stderr. Scripts rely on the exit status to tell a card with findings (1) from one that could
// not be judged (2), so an early way out must give 2.
constexpr std::string_view kHelp = "usage: jekt fsck DEVICE\n\n"
                                   "Checks the card file system of DEVICE without writing anything: clusters\n"
                                   "that two files share, chains that loop or leave their folder, clusters in\n"
                                   "use that no file reaches, chains shorter or longer than their file's size,\n"
                                   "folders that overlap, a damaged allocation table head, a boot sector or\n"
                                   "folder table that disagrees with the partition table, files\n"
                                   "never closed (a power cut while recording), entries that cannot be decoded,\n"
                                   "names holding '/', control characters or bytes above 0x7E, names found\n"
                                   "twice, free slots inside a folder's ring, and free space that does not\n"
                                   "match the free clusters. Each finding is one line; names are escaped.\n\n"
                                   "exit status: 0 the card is clean, 1 findings, 2 the card cannot be read\n";

// Readers share the card: the check waits for a writer to finish, so it
// never judges a card half-way through a change.
class SharedLock {
public:
    // Without O_NONBLOCK a pipe given as the card would hold the open for good.
    explicit SharedLock(const std::string &device) : fd_(::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        // A failed open leaves error_ at 0, so busy() is false and run_fsck goes on to
        // check_card_path, which opens nothing through this descriptor: it gets the path.
        if (fd_ >= 0)
            error_ = jekt::lock_card(fd_, jekt::CardAccess::shared);
    }
    ~SharedLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;
    // Only EWOULDBLOCK counts as busy; another result of lock_card lets the check go on.
    bool busy() const { return error_ == EWOULDBLOCK; }
    // Call it only after busy() returned true, which implies that the descriptor is open.
    std::string holder() const { return jekt::card_holder(fd_); }

private:
    int fd_;
    int error_ = 0;
};

int run_fsck(const ParsedArgs &args) {
    const std::string &device = args.positional[0];
    // Reading alone is harmless, but a fixed disk is never taken for a card.
    try {
        check_card_device(device);
    } catch (const Failure &refused) {
        // Rethrown with 2, because 1 would tell a script that the card was read and has findings.
        throw Failure(refused.what(), 2);
    }
    SharedLock lock(device);
    if (lock.busy()) {
        std::fprintf(stderr, "jekt: %s: in use by %s; waited %d ms, try again when it is done\n", device.c_str(),
                     lock.holder().c_str(), jekt::lock_wait_ms());
        return 2;
    }
    jekt::check::Report report = jekt::check::check_card_path(device);
    // Without a readable card there is no verdict, so the folder lines and the summary are left
    // out.
    if (report.unreadable) {
        std::fprintf(stderr, "jekt: %s: %s\n", device.c_str(), report.error.c_str());
        return report.exit_code();
    }
    for (const std::string &line : report.findings)
        std::printf("%s\n", line.c_str());
    for (const auto &folder : report.folders)
        std::printf("%s: %u files, %u of %u clusters free\n", folder.name.c_str(), folder.files, folder.free_clusters,
                    folder.content_clusters);
    std::printf("%s\n", report.summary().c_str());
    return report.exit_code();
}

} // namespace

const Command kFsckCommand{"fsck", "check a card without changing it", kHelp, {}, 1, 1, run_fsck};

} // namespace jektcli
