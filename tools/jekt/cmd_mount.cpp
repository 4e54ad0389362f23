// jekt mount / jekt umount: the card as a read-only file system.
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "card_fuse.hpp"
#include "commands.hpp"
#include "errors.hpp"

namespace jektcli {
namespace {

// Hands a mount over to serve_card, and undoes one by running fusermount3 and waiting for the
// serving process to go. Nothing is shared between the two commands except the process table:
// run_umount finds the server by its command line in /proc. It must look before it unmounts, since
// the server may end at any moment afterwards.
constexpr std::string_view kMountHelp =
    "usage: jekt mount DEVICE MOUNTPOINT [-f]\n\n"
    "Shows the card's folders and recordings as a read-only file system at\n"
    "MOUNTPOINT, so that any program can read them (players, cp, rsync,\n"
    "sha256sum). A recording that was never closed shows with its recovered\n"
    "size. The card is opened read-only: nothing on it ever changes, and\n"
    "writing, creating, renaming and deleting fail with \"Read-only file system\".\n"
    "Unmount with `jekt umount MOUNTPOINT` (or `fusermount3 -u MOUNTPOINT`).\n\n"
    "  -f, --foreground   stay in the foreground until unmounted\n";

constexpr std::string_view kUmountHelp = "usage: jekt umount MOUNTPOINT\n\n"
                                         "Unmounts a card mounted with `jekt mount` and waits until the process that\n"
                                         "served it has ended.\n";

// The 'f' lets -f stand for --foreground; run_mount asks only for the long name.
constexpr std::array kMountOptions{OptionDef{"foreground", false, 'f'}};

int run_mount(const ParsedArgs &args) {
    MountOptions options{args.positional[0], args.positional[1], args.has("foreground")};
    return serve_card(options);
}

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX];
    // A path that cannot be resolved is returned as given, so callers always get something to
    // compare.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The processes serving a mount keep their command line: jekt mount ... MOUNTPOINT.
std::vector<pid_t> mount_processes(const std::string &mount_point) {
    std::vector<pid_t> found;
    std::error_code ec;
    // With the error code, a /proc that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        // Only directories named by digits alone are processes. The digit test comes first so that
        // stoi never sees another name; the second test skips this process.
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid())
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> argv;
        // The kernel separates the arguments in cmdline with zero bytes. A process without a
        // command line yields an empty argv and is dropped below.
        for (std::string arg; std::getline(in, arg, '\0');)
            argv.push_back(arg);
        // The shortest match is four words: program, mount, DEVICE and MOUNTPOINT.
        if (argv.size() < 4 || argv[1] != "mount" || argv[0].find("jekt") == std::string::npos)
            continue;
        // Starts after the program and the command word and tries each argument, as options may
        // stand before or after the mount point.
        for (size_t i = 2; i < argv.size(); ++i)
            if (argv[i] == mount_point || real_path(argv[i]) == mount_point)
                found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

int run_umount(const ParsedArgs &args) {
    const std::string mount_point = real_path(args.positional[0]);
    const std::vector<pid_t> servers = mount_processes(mount_point);
    pid_t child = ::fork();
    if (child == 0) {
        ::execlp("fusermount3", "fusermount3", "-u", mount_point.c_str(), static_cast<char *>(nullptr));
        // Reached only if execlp failed. The child then leaves through _exit, so it does not run
        // the parent's exit handlers or flush its copied buffers, and 127 makes the parent report
        // a failure.
        std::fprintf(stderr, "jekt: cannot run fusermount3: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    // The test for a failed fork must come first: waitpid with -1 would wait for any child.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Failure("cannot unmount " + mount_point);
    // The server ends once the kernel lets go of the mount; give it ten seconds.
    for (int waited = 0; waited < 1000; ++waited) {
        bool alive = false;
        // Signal 0 delivers nothing and only tests whether the process can be signalled. With no
        // servers found, alive stays false and the command returns at once.
        for (pid_t pid : servers)
            alive = alive || ::kill(pid, 0) == 0;
        if (!alive)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // By now the unmount itself has succeeded; only the wait of 1000 rounds of 10 ms ran out.
    throw Failure("unmounted " + mount_point + ", but the process serving it has not ended");
}

} // namespace

const Command kMountCommand{"mount",  "show a card as a read-only file system", kMountHelp, kMountOptions, 2, 2,
                            run_mount};
const Command kUmountCommand{"umount", "unmount a card mounted with jekt mount", kUmountHelp, {}, 1, 1, run_umount};

} // namespace jektcli
