/*
 * Takes an output file from a hidden temporary name to its final one: create, let the caller
 * write, finish the MP4, then sync and link. Failures come back as errno values or FFmpeg codes,
 * not exceptions. The temporary file shares the destination's folder because a hard link cannot
 * cross file systems.
 */
#include "partial_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace dashview::evidence {

int FinishMp4(AVFormatContext *out) {
    int rc = av_write_trailer(out);
    // A failed write may show only in the context's error field, which must be read before
    // avio_closep frees the context. The file is closed in either case, and the earlier error wins
    // over the close's.
    if (rc >= 0 && out->pb->error < 0)
        rc = out->pb->error;
    const int closed = avio_closep(&out->pb);
    return rc >= 0 ? closed : rc;
}

int PlacePartialFile(const std::string &temp, const std::string &destination, bool &naming) {
    naming = false;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        return error;
    naming = true;
    // Fails with EEXIST when the name is taken. The temporary file then stays, for the caller to
    // remove.
    if (::link(temp.c_str(), destination.c_str()) != 0)
        return errno;
    ::unlink(temp.c_str());
    return 0;
}

std::string FolderOf(const std::string &destination) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so "clip.mp4" has an empty
    // folder while "out/clip.mp4" has "out/".
    const std::string folder = destination.substr(0, destination.find_last_of('/') + 1);
    return folder.empty() ? std::string(".") : folder;
}

int CreatePartialFile(const std::string &destination, std::string &temp) {
    const std::string folder = destination.substr(0, destination.find_last_of('/') + 1);
    const std::string leaf = destination.substr(folder.size());
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "." + leaf + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another random number; other errors would repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        temp.clear();
        // Put back for the caller, in case clearing the string changed it.
        errno = error;
    }
    return fd;
}

} // namespace dashview::evidence
