/*
 * Lets FFmpeg read through a FileOps object. Opening pairs the operations with a file handle in an
 * Opaque, which FFmpeg passes back to the read and seek callbacks; closing takes it from the
 * context to close the handle.
 */
#include "bridge_avio.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace dashview {

namespace {

struct Opaque {
    // Borrowed, not copied: the operations must outlive the context.
    const FileOps *ops;
    int handle;
};

int read_packet(void *opaque, uint8_t *buffer, int size) {
    auto *o = static_cast<Opaque *>(opaque);
    if (size <= 0)
        return 0;
    int n = o->ops->read(o->handle, buffer, unsigned(size));
    // FFmpeg expects an explicit end code from a read callback, not 0.
    if (n == 0)
        return AVERROR_EOF;
    if (n > 0)
        return n;
    // A card taken out says so, and the player tells the user why; any
    // other reason (or none) is an I/O error.
    return AVERROR(errno == ENODEV || errno == ENXIO || errno == ENOMEDIUM ? errno : EIO);
}

int64_t seek(void *opaque, int64_t offset, int whence) {
    auto *o = static_cast<Opaque *>(opaque);
    // FFmpeg may add this flag to whence; left in, it would fail the comparisons below.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        if (o->ops->fstat(o->handle, &st) != 0)
            return AVERROR(EIO);
        return int64_t(st.st_size);
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    int64_t r = o->ops->seek(o->handle, offset, whence);
    return r < 0 ? AVERROR(EIO) : r;
}

} // namespace

AVIOContext *open_bridge_avio(const char *path, const FileOps &ops, int buffer_size) {
    int handle = ops.open(path, O_RDONLY, 0);
    if (handle < 0)
        return nullptr;
    // A failed allocation gives null here rather than throwing, so the cleanup below still closes
    // the handle.
    auto *opaque = new (std::nothrow) Opaque{&ops, handle};
    auto *buffer = static_cast<unsigned char *>(av_malloc(size_t(buffer_size)));
    AVIOContext *ctx = nullptr;
    if (opaque && buffer)
        ctx = avio_alloc_context(buffer, buffer_size, 0, opaque, read_packet, nullptr, seek);
    if (!ctx) {
        // Without a context nothing has taken ownership of the buffer or the Opaque; both frees
        // accept null.
        av_free(buffer);
        delete opaque;
        ops.close(handle);
        return nullptr;
    }
    return ctx;
}

int close_bridge_avio(AVIOContext **ctx) {
    if (!ctx || !*ctx)
        return 0;
    auto *opaque = static_cast<Opaque *>((*ctx)->opaque);
    // avformat may have swapped the buffer; free whatever the context holds now.
    av_freep(&(*ctx)->buffer);
    avio_context_free(ctx);
    // `opaque` was fetched before the context was freed, as the handle is reachable only through
    // it.
    int rc = opaque->ops->close(opaque->handle);
    delete opaque;
    return rc;
}

} // namespace dashview
