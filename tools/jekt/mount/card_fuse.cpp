#define FUSE_USE_VERSION 312
#include "card_fuse.hpp"

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "card_tree.hpp"
#include "errors.hpp"
#include "mount_table.h"

namespace jektcli {
namespace {

CardTree &tree() {
    return *static_cast<CardTree *>(fuse_get_context()->private_data);
}

struct Handle {
    const TreeFile *file;
    std::shared_ptr<OpenCardFile> open;
};

// The largest read request. A reply spliced from the device goes through a
// pipe, which holds at most /proc/sys/fs/pipe-max-size (1 MiB unless raised)
// including the reply's header; a larger request is copied instead.
constexpr unsigned kRequestBytes = 512 * 1024;
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546; // FUSE_SUPER_MAGIC

void *on_init(fuse_conn_info *conn, fuse_config *config) {
    // Nothing on the card changes while it is mounted: the kernel may keep
    // what it read, and read ahead in large steps.
    config->kernel_cache = 1;
    config->entry_timeout = config->attr_timeout = 3600;
    config->use_ino = 0;
    conn->max_readahead = 1 << 20;
    // Also sets how many pages one request may carry, reads included.
    conn->max_write = kRequestBytes;
    // Replies made of the device's own descriptor are spliced into the
    // kernel instead of copied through here.
    conn->want |= conn->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
    return fuse_get_context()->private_data;
}

// The kernel keeps a mount's read-ahead at its default (128 KiB) whatever
// the file system asks for; only its owner (root) may raise it. Readers of
// large recordings go faster with it at max_readahead; left as it is when
// that is not allowed. The mount's device number comes from the mount table:
// a stat of the mount point would wait for this process to serve it.
void raise_read_ahead(const std::string &mount_point) {
    std::error_code error;
    const std::string where = std::filesystem::canonical(mount_point, error).string();
    if (error)
        return;
    std::string device;
    for (const dashview::MountRecord &mount : dashview::ReadMountTable())
        if (mount.mountPoint == where && mount.fsType == "fuse.jekt") // the last one is the one on top
            device = std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    if (device.empty())
        return;
    std::ofstream knob("/sys/class/bdi/" + device + "/read_ahead_kb");
    knob << (1 << 20) / 1024 << std::flush;
}

int on_getattr(const char *path, struct stat *st, fuse_file_info *) {
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2 + tree().folders().size();
        st->st_mtime = st->st_ctime = st->st_atime = tree().newest();
        return 0;
    }
    if (std::strchr(path + 1, '/') == nullptr) {
        const TreeFolder *folder = tree().folder(path + 1);
        if (!folder)
            return -ENOENT;
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        st->st_mtime = st->st_ctime = st->st_atime = folder->newest;
        return 0;
    }
    const TreeFile *file = tree().file(path);
    if (!file)
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = off_t(file->size);
    st->st_blocks = off_t((file->size + 511) / 512);
    st->st_blksize = kRequestBytes; // readers that ask for this much at a time cost one request each
    st->st_mtime = file->written;
    st->st_ctime = file->written;
    st->st_atime = file->written;
    return 0;
}

int on_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags) {
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    if (std::strcmp(path, "/") == 0) {
        for (const TreeFolder &folder : tree().folders())
            fill(buffer, folder.name.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
        return 0;
    }
    const TreeFolder *folder = tree().folder(path + 1);
    if (!folder)
        return -ENOENT;
    for (const TreeFile &file : folder->files)
        fill(buffer, file.name.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int on_open(const char *path, fuse_file_info *info) {
    if ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC))
        return -EROFS;
    const TreeFile *file = tree().file(path);
    if (!file)
        return -ENOENT;
    int error = 0;
    auto open = tree().open(*file, &error);
    if (!open)
        return -error;
    info->fh = reinterpret_cast<uint64_t>(new Handle{file, std::move(open)});
    info->keep_cache = 1;
    return 0;
}

// A descriptor of a file on a FUSE file system itself (an image on a network
// share, a slow card's stand-in) is spliced a page at a time, each page a
// request of its own to its server: 64 MiB took 95 s from a card answering
// in 5 ms. Those bytes are read here in one request instead.
bool spliced_by_page(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == kFuseMagic;
}

// Bytes that lie on the device as they are go to the kernel as the device's
// descriptor and offset, which FUSE moves across without a copy through
// here; the rest is read through the library.
int on_read_buf(const char *, fuse_bufvec **out, size_t size, off_t offset, fuse_file_info *info) {
    auto *handle = reinterpret_cast<Handle *>(info->fh);
    const std::vector<ReadPiece> pieces = handle->open->pieces(size, offset);
    auto *vec = static_cast<fuse_bufvec *>(std::calloc(1, sizeof(fuse_bufvec) + pieces.size() * sizeof(fuse_buf)));
    if (!vec)
        return -ENOMEM;
    *out = vec; // freed by the caller, with every buffer of memory in it
    for (const ReadPiece &piece : pieces) {
        fuse_buf &buf = vec->buf[vec->count];
        buf.size = piece.length;
        if (piece.device_fd >= 0 && !spliced_by_page(piece.device_fd)) {
            buf.flags = fuse_buf_flags(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
            buf.fd = piece.device_fd;
            buf.pos = off_t(piece.device_offset);
            ++vec->count;
            continue;
        }
        buf.mem = std::malloc(piece.length);
        if (!buf.mem)
            return vec->count ? 0 : -ENOMEM;
        ++vec->count;
        long got;
        if (piece.device_fd >= 0) {
            const ssize_t n = ::pread(piece.device_fd, buf.mem, piece.length, off_t(piece.device_offset));
            got = n < 0 ? -long(errno) : long(n);
        } else {
            got = handle->open->read(static_cast<char *>(buf.mem), piece.length, off_t(piece.offset));
        }
        if (got < 0 && vec->count == 1)
            return int(got);
        // A short read ends the reply there, as pread's would.
        buf.size = got < 0 ? 0 : size_t(got);
        if (buf.size < piece.length)
            break;
    }
    return 0;
}

int on_release(const char *, fuse_file_info *info) {
    std::unique_ptr<Handle> handle(reinterpret_cast<Handle *>(info->fh));
    handle->open.reset();
    tree().release(*handle->file);
    return 0;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.readdir = on_readdir;
    ops.open = on_open;
    ops.read_buf = on_read_buf;
    ops.release = on_release;
    // Everything that would change the card; the mount is read-only as well,
    // so the kernel refuses most of these before they get here.
    ops.mknod = [](const char *, mode_t, dev_t) { return -EROFS; };
    ops.mkdir = [](const char *, mode_t) { return -EROFS; };
    ops.unlink = [](const char *) { return -EROFS; };
    ops.rmdir = [](const char *) { return -EROFS; };
    ops.symlink = [](const char *, const char *) { return -EROFS; };
    ops.rename = [](const char *, const char *, unsigned int) { return -EROFS; };
    ops.link = [](const char *, const char *) { return -EROFS; };
    ops.chmod = [](const char *, mode_t, fuse_file_info *) { return -EROFS; };
    ops.chown = [](const char *, uid_t, gid_t, fuse_file_info *) { return -EROFS; };
    ops.truncate = [](const char *, off_t, fuse_file_info *) { return -EROFS; };
    ops.write = [](const char *, const char *, size_t, off_t, fuse_file_info *) { return -EROFS; };
    ops.create = [](const char *, mode_t, fuse_file_info *) { return -EROFS; };
    ops.utimens = [](const char *, const timespec[2], fuse_file_info *) { return -EROFS; };
    return ops;
}

// A comma ends a mount option; fsname keeps it escaped.
std::string escape_option(const std::string &value) {
    std::string out;
    for (char c : value) {
        if (c == ',' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Tells the waiting parent how the mount went: an empty message is success.
class Startup {
public:
    explicit Startup(bool detach) {
        if (!detach)
            return;
        if (::pipe(pipe_) != 0)
            throw Failure(errno_message("cannot start the mount", errno));
        pid_t pid = ::fork();
        if (pid < 0)
            throw Failure(errno_message("cannot start the mount", errno));
        if (pid > 0) {
            ::close(pipe_[1]);
            std::string message;
            char buffer[256];
            ssize_t n;
            bool heard = false;
            while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0) {
                heard = true;
                message.append(buffer, size_t(n));
            }
            if (!heard)
                message = "the mount process ended before the card was mounted";
            ::_exit(message == "\n" ? 0 : (std::fprintf(stderr, "jekt: %s", message.c_str()), 2));
        }
        ::close(pipe_[0]);
        ::setsid();
    }
    void done(const std::string &error) {
        if (pipe_[1] < 0)
            return;
        const std::string message = error.empty() ? "\n" : error + "\n";
        (void)!::write(pipe_[1], message.data(), message.size());
        ::close(pipe_[1]);
        pipe_[1] = -1;
        if (error.empty()) {
            // Served from here on without a terminal.
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::close(null);
            }
        }
    }

private:
    int pipe_[2] = {-1, -1};
};

// A second mount on the same folder would hide the first, and unmounting
// would then take the wrong one.
void check_not_mounted(const std::string &mount_point) {
    std::error_code error;
    const std::string where = std::filesystem::canonical(mount_point, error).string();
    if (error)
        return;
    for (const dashview::MountRecord &mount : dashview::ReadMountTable())
        if (mount.mountPoint == where)
            throw Failure("cannot mount on " + mount_point + ": " + mount.source + " (" + mount.fsType +
                          ") is mounted there already; unmount it first");
}

} // namespace

int serve_card(const MountOptions &options) {
    struct stat st {};
    if (::stat(options.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure("cannot mount on " + options.mount_point + ": not a directory");
    check_not_mounted(options.mount_point);
    // Errors about the card reach the terminal before anything detaches.
    Library library;
    Card card(options.device, Card::Use::read);
    CardTree tree(card);
    Startup startup(!options.foreground);

    std::vector<std::string> args{"jekt", "-o",
                                  "ro,default_permissions,subtype=jekt,fsname=" + escape_option(options.device)};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    fuse_args fargs = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    const fuse_operations ops = operations();
    fuse *fs = fuse_new(&fargs, &ops, sizeof ops, &tree);
    if (!fs || fuse_mount(fs, options.mount_point.c_str()) != 0) {
        const std::string error = "cannot mount " + options.device + " on " + options.mount_point +
                                  " (FUSE: is /dev/fuse there and fusermount3 installed?)";
        if (fs)
            fuse_destroy(fs);
        fuse_opt_free_args(&fargs);
        startup.done(error);
        throw Failure(error, 2);
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    raise_read_ahead(options.mount_point);
    startup.done("");
    fuse_loop_config *config = fuse_loop_cfg_create();
    int rc = fuse_loop_mt(fs, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    fuse_opt_free_args(&fargs);
    return rc == 0 ? 0 : 1;
}

} // namespace jektcli
