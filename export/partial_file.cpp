#include "partial_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace dashview::evidence {

std::string FolderOf(const std::string &destination) {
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
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        temp.clear();
        errno = error;
    }
    return fd;
}

} // namespace dashview::evidence
