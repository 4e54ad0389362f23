#include "recording_source.h"

#include "bridge_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace dashview {

static_assert(sizeof(off_t) == 8, "PC files need 64-bit offsets");

namespace {

// What the file status of a card file reports: the library keeps no times.
constexpr time_t kCardFileTime = 1526998836;
constexpr mode_t kCardFileMode = S_IFREG | 0666;

// One looked-up handle with what its call needs, copied under the list lock.
struct Call {
    std::shared_ptr<OpenFile> file;
    std::shared_ptr<stDEV_DESC> dev;
    BridgeBackend backend{};
};

bool find(BridgeState &s, int handle, Call *call) {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.files.find(handle);
    if (it == s.files.end()) {
        errno = EBADF;
        return false;
    }
    call->file = it->second;
    call->dev = s.dev;
    call->backend = s.backend;
    if (call->file->card && !call->dev) {
        errno = ENODEV;
        return false;
    }
    return true;
}

// Called with the list lock held.
int new_handle(BridgeState &s) {
    for (;;) {
        if (s.next_handle < kFirstBridgeHandle || s.next_handle == INT_MAX)
            s.next_handle = kFirstBridgeHandle;
        int h = s.next_handle++;
        if (!s.files.count(h))
            return h;
    }
}

int insert(BridgeState &s, std::shared_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (file->card) {
        std::shared_ptr<CardFile> &cf = file->card_file;
        auto it = s.card_files.find(cf->fd);
        std::shared_ptr<CardFile> known = it == s.card_files.end() ? nullptr : it->second.lock();
        if (known)
            cf = known;
        else
            s.card_files[cf->fd] = cf;
        ++cf->refs;
    }
    int h = new_handle(s);
    s.files.emplace(h, std::move(file));
    return h;
}

int open_card(BridgeState &s, const char *path, const std::string &card_path, int flags) {
    std::shared_ptr<stDEV_DESC> dev;
    BridgeBackend b;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        dev = s.dev;
        b = s.backend;
    }
    if (!dev) {
        errno = ENODEV;
        return -1;
    }
    const bool create = (flags & O_CREAT) != 0;
    std::lock_guard<std::mutex> open_close(s.open_close);
    int fd = b.card_open(dev.get(), card_path.c_str(), create ? "w" : "r", 0, 0, 0);
    if (fd < 0) {
        errno = ENOENT;
        return -1;
    }
    auto file = std::make_shared<OpenFile>();
    file->path = path;
    file->card = true;
    file->writing = create;
    file->card_file = std::make_shared<CardFile>();
    file->card_file->fd = fd;
    stFILE_INFO info;
    std::memset(&info, 0, sizeof info);
    if (b.card_info(dev.get(), fd, &info) == 0)
        file->size = info.size;
    return insert(s, std::move(file));
}

int open_pc(BridgeState &s, const char *path, int flags, int mode) {
    BridgeBackend b;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        b = s.backend;
    }
    int fd = b.os_open(path, flags | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return -1;
    auto file = std::make_shared<OpenFile>();
    file->path = path;
    file->os_fd = fd;
    return insert(s, std::move(file));
}

// Puts the library's position where this handle stands. Needs card_file->io.
bool sync_card_position(const Call &c) {
    OpenFile &f = *c.file;
    CardFile &cf = *f.card_file;
    if (cf.library_pos == f.pos)
        return true;
    // The library answers 0 for a failure as well as for position 0.
    int r = c.backend.card_seek(c.dev.get(), cf.fd, SEEK_SET, int(f.pos));
    if (r != f.pos) {
        cf.library_pos = -1;
        errno = EIO;
        return false;
    }
    cf.library_pos = f.pos;
    return true;
}

// Moves the file on by a card read or write of `n` bytes; after a failure
// the library's own position is unknown. The library sets no errno, and a
// stale one (ENOENT from an earlier lookup, say) would be taken for the cause:
// the caller clears errno before the call and a failure it leaves at 0 is EIO.
int advance(OpenFile &f, CardFile &cf, int n) {
    if (n < 0) {
        cf.library_pos = -1;
        if (errno == 0)
            errno = EIO;
        return -1;
    }
    f.pos += n;
    cf.library_pos = f.pos;
    return n;
}

int64_t seek_card(const Call &c, int64_t offset, int whence) {
    OpenFile &f = *c.file;
    CardFile &cf = *f.card_file;
    std::lock_guard<std::mutex> io(cf.io);
    int64_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = f.pos;
        break;
    case SEEK_END: {
        // The library's own end seek takes a 32-bit offset and answers 0 on
        // failure; the size from the file information is unambiguous.
        stFILE_INFO info;
        std::memset(&info, 0, sizeof info);
        if (c.backend.card_info(c.dev.get(), cf.fd, &info) != 0) {
            errno = EIO;
            return -1;
        }
        f.size = std::max<int64_t>(f.size, info.size);
        base = info.size;
        break;
    }
    default:
        errno = EINVAL;
        return -1;
    }
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        errno = EINVAL;
        return -1;
    }
    if (target > INT32_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    const int64_t old = f.pos;
    f.pos = target;
    // A reading handle positions the library lazily, at its next read; a
    // writing handle must move it now.
    if (f.writing && target != old && !sync_card_position(c)) {
        f.pos = old;
        return -1;
    }
    return target;
}

void erase(BridgeState &s, int handle, const std::shared_ptr<CardFile> &cf) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.files.erase(handle);
    if (cf && --cf->refs == 0) {
        auto it = s.card_files.find(cf->fd);
        if (it != s.card_files.end() && it->second.lock() == cf)
            s.card_files.erase(it);
    }
}

} // namespace

RecordingSource::RecordingSource() : state_(std::make_unique<BridgeState>()) {}

RecordingSource::RecordingSource(std::shared_ptr<stDEV_DESC> dev, std::string cardSource, const BridgeBackend &backend)
    : cardSource_(std::move(cardSource)), state_(std::make_unique<BridgeState>()) {
    while (!cardSource_.empty() && (cardSource_.back() == '/' || cardSource_.back() == '\\'))
        cardSource_.pop_back();
    state_->dev = std::move(dev);
    state_->backend = backend;
}

RecordingSource::~RecordingSource() = default;

int RecordingSource::open(const char *path, int flags, int mode) const {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const std::optional<std::string> cardPath = CardPathOf(path);
    return cardPath ? open_card(*state_, path, *cardPath, flags) : open_pc(*state_, path, flags, mode);
}

int RecordingSource::read(int handle, void *buffer, unsigned size) const {
    Call c;
    if (!find(*state_, handle, &c))
        return -1;
    int want = int(std::min<unsigned>(size, INT_MAX));
    OpenFile &f = *c.file;
    if (!f.card) {
        ssize_t n = c.backend.os_read(f.os_fd, buffer, size_t(want));
        return n < 0 ? -1 : int(n);
    }
    CardFile &cf = *f.card_file;
    std::lock_guard<std::mutex> io(cf.io);
    if (!f.writing) {
        // Past the end the library would hand out the rest of the last
        // cluster, so the end is decided here.
        if (f.pos >= f.size)
            return 0;
        want = int(std::min<int64_t>(want, f.size - f.pos));
        if (!sync_card_position(c))
            return -1;
    }
    errno = 0;
    return advance(f, cf, c.backend.card_read(c.dev.get(), buffer, want, cf.fd));
}

int RecordingSource::write(int handle, const void *buffer, unsigned size) const {
    Call c;
    if (!find(*state_, handle, &c))
        return -1;
    int want = int(std::min<unsigned>(size, INT_MAX));
    OpenFile &f = *c.file;
    if (!f.card) {
        ssize_t n = c.backend.os_write(f.os_fd, buffer, size_t(want));
        return n < 0 ? -1 : int(n);
    }
    CardFile &cf = *f.card_file;
    std::lock_guard<std::mutex> io(cf.io);
    errno = 0;
    const int n = advance(f, cf, c.backend.card_write(c.dev.get(), buffer, want, cf.fd));
    if (n >= 0)
        f.size = std::max(f.size, f.pos);
    return n;
}

int64_t RecordingSource::seek(int handle, int64_t offset, int whence) const {
    Call c;
    if (!find(*state_, handle, &c))
        return -1;
    if (!c.file->card)
        return c.backend.os_seek(c.file->os_fd, off_t(offset), whence);
    return seek_card(c, offset, whence);
}

int RecordingSource::fstat(int handle, struct stat *status) const {
    Call c;
    if (!find(*state_, handle, &c) || !status)
        return -1;
    OpenFile &f = *c.file;
    if (!f.card)
        return c.backend.os_fstat(f.os_fd, status);
    CardFile &cf = *f.card_file;
    stFILE_INFO info;
    std::memset(&info, 0, sizeof info);
    int rc;
    {
        std::lock_guard<std::mutex> io(cf.io);
        rc = c.backend.card_info(c.dev.get(), cf.fd, &info);
        if (rc == 0)
            f.size = std::max<int64_t>(f.size, info.size);
    }
    if (rc != 0)
        return rc;
    std::memset(status, 0, sizeof *status);
    status->st_size = off_t(info.size);
    status->st_mode = kCardFileMode;
    status->st_nlink = 0;
    status->st_atime = status->st_mtime = status->st_ctime = kCardFileTime;
    return 0;
}

int RecordingSource::close(int handle) const {
    BridgeState &s = *state_;
    Call c;
    if (!find(s, handle, &c))
        return -1;
    OpenFile &f = *c.file;
    if (!f.card) {
        // Linux releases the descriptor even when close fails, so the entry
        // goes too: keeping it would let a later close hit a reused number.
        int rc = c.backend.os_close(f.os_fd);
        erase(s, handle, nullptr);
        return rc;
    }
    std::shared_ptr<CardFile> cf = f.card_file;
    std::lock_guard<std::mutex> open_close(s.open_close);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (cf->refs > 1) {
            // Another handle still reads this card file.
            s.files.erase(handle);
            --cf->refs;
            return 0;
        }
    }
    int rc;
    {
        std::lock_guard<std::mutex> io(cf->io);
        rc = c.backend.card_close(c.dev.get(), cf->fd);
    }
    if (rc < 0)
        return rc; // the handle stays known, as the library still has the file
    erase(s, handle, cf);
    return rc;
}

std::optional<std::string> RecordingSource::CardPathOf(std::string_view path) const {
    const std::string &source = cardSource_;
    if (source.empty())
        return std::nullopt;
    if (path.size() <= source.size() + 1 || path.substr(0, source.size()) != source)
        return std::nullopt;
    const char sep = path[source.size()];
    if (sep != '/' && sep != '\\')
        return std::nullopt;
    std::string cardPath(path.substr(source.size()));
    std::replace(cardPath.begin(), cardPath.end(), '\\', '/');
    return cardPath;
}

stDEV_DESC *RecordingSource::Device() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dev.get();
}

void RecordingSource::CloseDevice() {
    std::shared_ptr<stDEV_DESC> dev;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        dev.swap(state_->dev);
    }
    // Released outside the lock: closing the device may take a while.
}

int RecordingSource::OpenCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return int(state_->files.size());
}

std::optional<CardLocation> FindCardLocation(const std::string &path) {
    const size_t at = path.find("/Brix/");
    if (at == std::string::npos || at == 0)
        return std::nullopt;
    CardLocation where{path.substr(0, at), path.substr(at + 5)};
    struct stat st;
    if (::stat(where.device.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return std::nullopt;
    return where;
}

} // namespace dashview
