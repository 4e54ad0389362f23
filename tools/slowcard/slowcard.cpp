// dashview-slowcard: shows a card image through FUSE as a slow card would
// serve it, and fails it on demand as a pulled card does.
//
//   dashview-slowcard IMAGE MOUNTDIR [--latency-ms N] [--rate-mbps R]
//                     [--pid-file FILE] [--pulled-if FILE] [-f]
//
// MOUNTDIR/<name of IMAGE> holds the image's bytes. Requests are served one
// at a time, as a card serves them: each waits N ms, then its length at R
// decimal MB/s. Direct I/O keeps the page cache out, so every read a program
// makes reaches the card. SIGUSR1 pulls the card (every request fails with
// EIO), SIGUSR2 puts it back; with --pulled-if, the card is also pulled
// while that file exists, which a test can change without a race (a signal
// may still be on its way while the next request is served).
// Unmount with `fusermount3 -u MOUNTDIR`.
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Card {
    int fd = -1;
    std::string name; // the file's name in the mount, with its leading '/'
    double latencyMs = 5;
    double rateMBps = 20;
    std::string pidFile;
    std::string pulledIf;
    std::mutex busy; // a card serves one request at a time
};

Card g_card;
std::atomic<bool> g_pulled{false};

void OnSignal(int signal) {
    g_pulled = signal == SIGUSR1;
}

bool Pulled() {
    return g_pulled || (!g_card.pulledIf.empty() && access(g_card.pulledIf.c_str(), F_OK) == 0);
}

// Waits as long as the card takes for a request of `bytes`.
void Serve(size_t bytes) {
    const double ms = g_card.latencyMs + (g_card.rateMBps > 0 ? bytes / (g_card.rateMBps * 1000.0) : 0);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

void *OnInit(fuse_conn_info *conn, fuse_config *config) {
    config->direct_io = 1;
    config->use_ino = 0;
    // Lets one request carry up to 1 MiB, as a large read of a card does.
    conn->max_write = 1 << 20;
    conn->max_readahead = 0;
    // Written here, in the process that serves, after it left the terminal.
    if (!g_card.pidFile.empty()) {
        if (FILE *f = std::fopen(g_card.pidFile.c_str(), "w")) {
            std::fprintf(f, "%d\n", int(getpid()));
            std::fclose(f);
        }
    }
    return nullptr;
}

int OnGetattr(const char *path, struct stat *st, fuse_file_info *) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (g_card.name != path)
        return -ENOENT;
    struct stat real;
    if (fstat(g_card.fd, &real) != 0)
        return -errno;
    st->st_mode = S_IFREG | (real.st_mode & 0666);
    st->st_nlink = 1;
    st->st_size = real.st_size;
    st->st_mtim = real.st_mtim;
    return 0;
}

int OnReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, g_card.name.c_str() + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int OnOpen(const char *path, fuse_file_info *fi) {
    if (g_card.name != path)
        return -ENOENT;
    if (Pulled())
        return -EIO;
    fi->direct_io = 1;
    return 0;
}

int OnRead(const char *, char *buf, size_t size, off_t offset, fuse_file_info *) {
    std::lock_guard<std::mutex> lock(g_card.busy);
    Serve(size);
    if (Pulled())
        return -EIO;
    const ssize_t n = pread(g_card.fd, buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int OnWrite(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *) {
    std::lock_guard<std::mutex> lock(g_card.busy);
    Serve(size);
    if (Pulled())
        return -EIO;
    const ssize_t n = pwrite(g_card.fd, buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int OnFsync(const char *, int, fuse_file_info *) {
    if (Pulled())
        return -EIO;
    return fdatasync(g_card.fd) == 0 ? 0 : -errno;
}

int Usage(FILE *to, int status) {
    std::fprintf(to, "usage: dashview-slowcard IMAGE MOUNTDIR [--latency-ms N] [--rate-mbps R] "
                     "[--pid-file FILE] [--pulled-if FILE] [-f]\n"
                     "Shows IMAGE as MOUNTDIR/<its name>, served one request at a time after N ms\n"
                     "(default 5) plus its length at R MB/s (default 20; 0: no limit).\n"
                     "SIGUSR1 pulls the card (every request fails with EIO), SIGUSR2 puts it back;\n"
                     "with --pulled-if, the card is pulled while FILE exists.\n"
                     "Unmount with fusermount3 -u MOUNTDIR.\n");
    return status;
}

bool Number(const char *text, double *out) {
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (!text[0] || *end || v < 0)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> positional;
    bool foreground = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Usage(stdout, 0);
        if (a == "-f")
            foreground = true;
        else if (a == "--latency-ms" && hasValue && Number(argv[i + 1], &g_card.latencyMs))
            ++i;
        else if (a == "--rate-mbps" && hasValue && Number(argv[i + 1], &g_card.rateMBps))
            ++i;
        else if (a == "--pid-file" && hasValue)
            g_card.pidFile = argv[++i];
        else if (a == "--pulled-if" && hasValue)
            g_card.pulledIf = argv[++i];
        else if (!a.empty() && a[0] != '-')
            positional.push_back(a);
        else
            return Usage(stderr, 2);
    }
    if (positional.size() != 2)
        return Usage(stderr, 2);
    const std::string &image = positional[0];
    g_card.fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (g_card.fd < 0)
        g_card.fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (g_card.fd < 0) {
        std::fprintf(stderr, "dashview-slowcard: cannot open %s: %s\n", image.c_str(), std::strerror(errno));
        return 1;
    }
    g_card.name = "/" + image.substr(image.find_last_of('/') + 1);
    // The server leaves the working folder for / once it serves.
    if (!g_card.pidFile.empty())
        g_card.pidFile = std::filesystem::absolute(g_card.pidFile).string();
    if (!g_card.pulledIf.empty())
        g_card.pulledIf = std::filesystem::absolute(g_card.pulledIf).string();

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);

    fuse_operations ops{};
    ops.init = OnInit;
    ops.getattr = OnGetattr;
    ops.readdir = OnReaddir;
    ops.open = OnOpen;
    ops.read = OnRead;
    ops.write = OnWrite;
    ops.fsync = OnFsync;
    std::vector<std::string> args = {"dashview-slowcard", positional[1], "-o", "fsname=slowcard"};
    if (getuid() == 0)
        args.insert(args.end(), {"-o", "allow_other"}); // the unprivileged test user reads it too
    if (foreground)
        args.push_back("-f");
    std::vector<char *> cargs;
    for (std::string &s : args)
        cargs.push_back(s.data());
    return fuse_main(int(cargs.size()), cargs.data(), &ops, nullptr);
}
