#include "unfinished_mp4.h"

#include "mp4_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace dashview {
namespace {

bool read_exactly(const FileOps &ops, int handle, unsigned char *buffer, unsigned size) {
    unsigned done = 0;
    while (done < size) {
        int n = ops.read(handle, buffer + done, size - done);
        if (n <= 0)
            return false;
        done += unsigned(n);
    }
    return true;
}

struct Boxes {
    bool file_type = false, media = false, index = false;
};

// Walks the top-level boxes until the file or the box chain ends.
Boxes walk(const FileOps &ops, int handle) {
    Boxes seen;
    struct stat st;
    if (ops.fstat(handle, &st) != 0 || st.st_size < 0)
        return seen;
    const uint64_t file_size = uint64_t(st.st_size);
    uint64_t at = 0;
    for (int boxes = 0; boxes < 4096 && at + media::kBoxHeaderSize <= file_size; ++boxes) {
        unsigned char header[media::kLargeBoxHeaderSize];
        const unsigned want = unsigned(std::min<uint64_t>(sizeof header, file_size - at));
        if (ops.seek(handle, int64_t(at), SEEK_SET) != int64_t(at) || !read_exactly(ops, handle, header, want))
            break;
        media::Box box;
        const media::BoxStatus status = media::ReadBoxHeader(header, want, at, file_size, box);
        if (status == media::BoxStatus::Truncated)
            break; // a 64-bit size cut off by the end of the file
        if (boxes == 0 && !box.is("ftyp"))
            break; // not an MP4 as a recorder writes it
        seen.file_type |= box.is("ftyp");
        seen.media |= box.is("mdat");
        seen.index |= box.is("moov");
        // A damaged box or one running past the end: nothing follows.
        if (status != media::BoxStatus::Ok)
            break;
        at = box.end();
    }
    return seen;
}

} // namespace

bool IsUnfinishedMp4(const char *path, const FileOps &ops) {
    const int handle = ops.open(path, O_RDONLY, 0);
    if (handle < 0)
        return false;
    const Boxes seen = walk(ops, handle);
    ops.close(handle);
    return seen.file_type && seen.media && !seen.index;
}

} // namespace dashview
