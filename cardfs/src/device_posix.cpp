// Block devices and image files through pread/pwrite with 64-bit offsets.
#include "device.h"
#include "device_overlay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jekt {
namespace {

class PosixDevice final : public Device {
public:
    explicit PosixDevice(int fd) : fd_(fd) {}
    ~PosixDevice() override { ::close(fd_); }

    long long read_at(uint64_t offset, void *buffer, size_t length) override {
        if (length <= kSmallRead && cache_ok_ && offset / kBlockBytes == (offset + length - 1) / kBlockBytes &&
            from_block(offset, buffer, length))
            return static_cast<long long>(length);
        return transfer(offset, length, [&](size_t done) {
            return ::pread(fd_, static_cast<char *>(buffer) + done, length - done, static_cast<off_t>(offset + done));
        });
    }

    long long write_at(uint64_t offset, const void *buffer, size_t length) override {
        forget_blocks(offset, length);
        return transfer(offset, length, [&](size_t done) {
            return ::pwrite(fd_, static_cast<const char *>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
        });
    }

    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return errno;
        if (S_ISREG(st.st_mode)) {
            *size_bytes = static_cast<uint64_t>(st.st_size);
            *sector_size = 512;
            return 0;
        }
        if (!S_ISBLK(st.st_mode))
            return ENOTBLK;
        uint64_t bytes = 0;
        int ssz = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd_, BLKSSZGET, &ssz) != 0)
            return errno;
        *size_bytes = bytes;
        *sector_size = static_cast<uint32_t>(ssz);
        return 0;
    }

    int lock(CardAccess access) override {
        if (access <= held_)
            return 0;
        int rc = lock_card(fd_, access);
        if (rc == 0) {
            // What was read before this open held the card may have been
            // written since by another process: only blocks read under the
            // lock are kept.
            if (held_ == CardAccess::none)
                forget_all_blocks();
            held_ = access;
            cache_ok_ = true;
        }
        return rc;
    }

    void share() override {
        // Turning one's own write lock into a read lock is atomic: no other
        // writer can slip in between.
        if (held_ == CardAccess::exclusive && lock_card(fd_, CardAccess::shared) == 0)
            held_ = CardAccess::shared;
    }

    std::string holder() override { return card_holder(fd_); }

    bool stored_as_is(uint64_t, uint64_t) const override { return true; }

    void reread_partition_table() override {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode))
            (void)::ioctl(fd_, BLKRRPART);
    }

private:
    // The allocation table and the file entries are read a sector at a time,
    // and a slow card answers every request only after milliseconds of its
    // own: listing a card of thousands of recordings took seconds. Small
    // reads are served from blocks read whole and kept until written over
    // through this device. Nobody else writes the card while this open holds
    // it: a writer has it alone (see card_lock.h).
    static constexpr size_t kSmallRead = 4096;
    static constexpr uint64_t kBlockBytes = 64 * 1024;
    static constexpr size_t kMaxBlocks = 64;

    bool from_block(uint64_t offset, void *buffer, size_t length) {
        std::lock_guard<std::mutex> lock(blocks_lock_);
        const uint64_t index = offset / kBlockBytes;
        auto it = blocks_.find(index);
        if (it == blocks_.end()) {
            std::vector<uint8_t> block(kBlockBytes);
            const long long n = transfer(index * kBlockBytes, block.size(), [&](size_t done) {
                return ::pread(fd_, block.data() + done, block.size() - done,
                               static_cast<off_t>(index * kBlockBytes + done));
            });
            if (n < 0)
                return false; // read as asked, for the reason of its own failure
            block.resize(static_cast<size_t>(n));
            if (blocks_.size() >= kMaxBlocks)
                blocks_.erase(blocks_.begin());
            it = blocks_.emplace(index, std::move(block)).first;
        }
        const size_t at = static_cast<size_t>(offset - index * kBlockBytes);
        if (at + length > it->second.size())
            return false; // the end of the device: the plain read says how far
        std::memcpy(buffer, it->second.data() + at, length);
        return true;
    }

    void forget_all_blocks() {
        std::lock_guard<std::mutex> lock(blocks_lock_);
        blocks_.clear();
    }

    void forget_blocks(uint64_t offset, size_t length) {
        if (length == 0)
            return;
        std::lock_guard<std::mutex> lock(blocks_lock_);
        const uint64_t first = offset / kBlockBytes, last = (offset + length - 1) / kBlockBytes;
        blocks_.erase(blocks_.lower_bound(first), blocks_.upper_bound(last));
    }

    template <class Op> long long transfer(uint64_t offset, size_t length, Op op) {
        if (offset > static_cast<uint64_t>(INT64_MAX) - length)
            return -EOVERFLOW;
        size_t done = 0;
        while (done < length) {
            ssize_t n = op(done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -errno; // the reason matters more than a partial count
            }
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return static_cast<long long>(done);
    }

    int fd_;
    CardAccess held_ = CardAccess::none;
    // Small reads are kept only while this open holds the card: until then
    // another process may write it.
    std::atomic<bool> cache_ok_{false};
    std::mutex blocks_lock_;
    std::map<uint64_t, std::vector<uint8_t>> blocks_; // by block index
};

} // namespace

std::unique_ptr<Device> open_system_device(const std::string &name, int *error, bool read_only) {
    int fd = -1;
    if (read_only) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
        // A write-protected card still mounts; its writes then fail one by one.
        if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
            fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::make_unique<PosixDevice>(fd);
}

namespace {

std::mutex g_opener_lock;
DeviceOpener g_opener;

} // namespace

std::unique_ptr<Device> open_device(const std::string &name, int *error, bool read_only) {
    DeviceOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_opener_lock);
        opener = g_opener;
    }
    *error = 0;
    std::unique_ptr<Device> device = opener ? opener(name, error) : open_system_device(name, error, read_only);
    if (device && read_only)
        device = std::make_unique<OverlayDevice>(std::move(device));
    return device;
}

void set_device_opener(DeviceOpener opener) {
    std::lock_guard<std::mutex> lock(g_opener_lock);
    g_opener = std::move(opener);
}

} // namespace jekt
