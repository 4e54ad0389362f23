/*
 * Locks an open card with an open-file-description lock and names the processes that hold one on
 * it. lock_card retries a non-blocking request until it succeeds, fails for good or outlasts the
 * wait from lock_wait_ms, and returns 0 or an errno value. The card_holder overloads search /proc
 * for descriptors on the same device and inode, then read each one's lock kind from fdinfo. Their
 * text is a snapshot, since holders can change during the walk.
 */
#include "card_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jekt {
namespace {

struct Holder {
    long pid;
    bool writing;
};

bool numeric(const char *s) {
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// A directory that cannot be opened, such as that of an exited process or another user's, yields
// nothing, so the holders found can be incomplete.
template <class Visit> void for_each_entry(const std::string &dir, Visit visit) {
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = ::readdir(d))
        if (numeric(e->d_name))
            visit(std::string(e->d_name));
    ::closedir(d);
}

// The kernel lists the locks an open file holds in its fdinfo; "lock:" lines
// name the kind ("WRITE" or "READ").
int lock_kind(const std::string &fdinfo) {
    std::ifstream in(fdinfo);
    int kind = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("lock:", 0) != 0)
            continue;
        // A write lock settles the answer; after a read lock the scan goes on, in case a write
        // line follows.
        if (line.find(" WRITE ") != std::string::npos)
            return 2;
        if (line.find(" READ ") != std::string::npos)
            kind = 1;
    }
    return kind;
}

std::vector<Holder> holders(const struct stat &card) {
    std::vector<Holder> found;
    const long self = long(::getpid());
    for_each_entry("/proc", [&](const std::string &pid) {
        if (std::atol(pid.c_str()) == self)
            return;
        const std::string base = "/proc/" + pid;
        for_each_entry(base + "/fd", [&](const std::string &fd) {
            struct stat st {};
            // stat follows the descriptor's link to the opened file; a descriptor closed meanwhile
            // fails here and is skipped.
            if (::stat((base + "/fd/" + fd).c_str(), &st) != 0 || st.st_dev != card.st_dev || st.st_ino != card.st_ino)
                return;
            if (int kind = lock_kind(base + "/fdinfo/" + fd))
                found.push_back({std::atol(pid.c_str()), kind == 2});
        });
    });
    return found;
}

std::string command_name(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name.empty() ? "?" : name;
}

std::string describe(const std::vector<Holder> &found) {
    std::string text;
    for (const Holder &h : found) {
        if (!text.empty())
            text += ", ";
        text += "process " + std::to_string(h.pid) + " (" + command_name(h.pid) + ") " +
                (h.writing ? "writing" : "reading");
    }
    return text;
}

bool unsupported(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

} // namespace

int lock_wait_ms() {
    if (const char *v = std::getenv("JEKT_LOCK_WAIT_MS")) {
        char *end = nullptr;
        long ms = std::strtol(v, &end, 10);
        // The whole value must be a number from 0 to one hour: "250" gives 250, while "5s" or an
        // empty value gives the default.
        if (end != v && *end == 0 && ms >= 0 && ms <= 3600 * 1000)
            return int(ms);
    }
    return 10000;
}

int lock_card(int fd, CardAccess access) {
    if (access == CardAccess::none)
        return 0;
    // Zeroed start and length cover the whole file, and this kind of lock requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = access == CardAccess::exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms());
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return 0;
        const int error = errno;
        // A card opened read-only (write protection) cannot be written anyway.
        if (error == EBADF && fl.l_type == F_WRLCK) {
            // The changed type keeps this branch from running twice: EBADF on the shared request
            // is returned as an error.
            fl.l_type = F_RDLCK;
            continue;
        }
        if (unsupported(error))
            return 0; // a file system without locks: as before, unguarded
        if (error != EAGAIN && error != EACCES && error != EINTR)
            return error;
        // Checked only after a failed attempt, so a wait of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string card_holder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? describe(holders(st)) : std::string();
}

std::string card_holder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? describe(holders(st)) : std::string();
}

} // namespace jekt
