/*
 * Fills the table of real calls once, on first use, and hands out the same constant object
 * afterwards.
 */
#include "bridge_backend.h"

#include <fcntl.h>
#include <unistd.h>

namespace dashview {

namespace {

// open is variadic, so its address does not fit the table's three-argument pointer.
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

} // namespace dashview
