#include "bridge_backend.h"

#include "bridge_state.h"

#include <fcntl.h>
#include <unistd.h>

namespace dashview {

namespace {

int os_open(const char *path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

} // namespace

const BridgeBackend &default_bridge_backend() {
    static const BridgeBackend backend = {
        CL_Marl_File_Open,
        CL_Marl_File_Read,
        CL_Marl_File_Write,
        CL_Marl_File_Seek,
        CL_Marl_Get_FileInfo,
        CL_Marl_File_Close,
        os_open,
        ::read,
        ::write,
        ::lseek,
        ::fstat,
        ::close,
    };
    return backend;
}

BridgeBackend set_bridge_backend(const BridgeBackend &backend) {
    BridgeState &s = bridge_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    BridgeBackend old = s.backend;
    s.backend = backend;
    return old;
}

} // namespace dashview
