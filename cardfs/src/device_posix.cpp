// Block devices and image files through pread/pwrite with 64-bit offsets.
#include "device.h"
#include "device_overlay.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jekt {
namespace {

class PosixDevice final : public Device {
public:
    explicit PosixDevice(int fd) : fd_(fd) {}
    ~PosixDevice() override { ::close(fd_); }

    long long read_at(uint64_t offset, void *buffer, size_t length) override
    {
        return transfer(offset, length, [&](size_t done) {
            return ::pread(fd_, static_cast<char *>(buffer) + done, length - done,
                           static_cast<off_t>(offset + done));
        });
    }

    long long write_at(uint64_t offset, const void *buffer, size_t length) override
    {
        return transfer(offset, length, [&](size_t done) {
            return ::pwrite(fd_, static_cast<const char *>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
        });
    }

    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override
    {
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

    int lock(CardAccess access) override
    {
        if (access <= held_)
            return 0;
        int rc = lock_card(fd_, access);
        if (rc == 0)
            held_ = access;
        return rc;
    }

    void share() override
    {
        // Turning one's own write lock into a read lock is atomic: no other
        // writer can slip in between.
        if (held_ == CardAccess::exclusive && lock_card(fd_, CardAccess::shared) == 0)
            held_ = CardAccess::shared;
    }

    std::string holder() override { return card_holder(fd_); }

    bool stored_as_is(uint64_t, uint64_t) const override { return true; }

    void reread_partition_table() override
    {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode))
            (void)::ioctl(fd_, BLKRRPART);
    }

private:
    template <class Op> long long transfer(uint64_t offset, size_t length, Op op)
    {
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
};

} // namespace

std::unique_ptr<Device> open_system_device(const std::string &name, int *error, bool read_only)
{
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

std::unique_ptr<Device> open_device(const std::string &name, int *error, bool read_only)
{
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

void set_device_opener(DeviceOpener opener)
{
    std::lock_guard<std::mutex> lock(g_opener_lock);
    g_opener = std::move(opener);
}

} // namespace jekt
