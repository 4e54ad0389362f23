/*
 * Holds one card file open from constructor to destructor and passes reads to the card library.
 * The constructor reports no error itself: a failed step leaves its field at the default, which
 * IsOpen() or ModifiedTime() then shows.
 */
#include "card_file_source.h"

#include "fat_stamp.h"

#include <climits>

namespace dashview::backup {

CardFileSource::CardFileSource(stDEV_DESC *dev, const std::string &cardPath) : dev_(dev) {
    fd_ = CL_Marl_File_Open(dev_, cardPath.c_str(), "r", 0, 0, 0);
    if (fd_ <= 0)
        return;
    stFILE_INFO info{};
    if (CL_Marl_Get_FileInfo(dev_, fd_, &info) == 0) {
        sized_ = true;
        size_ = info.size;
    }
    uint32_t created = 0, written = 0;
    if (CL_Marl_Get_FileTimes(dev_, fd_, &created, &written) == 0)
        written_ = FatStampTime(written);
}

CardFileSource::~CardFileSource() {
    if (fd_ > 0)
        CL_Marl_File_Close(dev_, fd_);
}

int64_t CardFileSource::Read(void *buffer, size_t size) {
    // The library takes the count as an int; a larger request is shortened, as Read may return
    // less than asked.
    if (size > size_t(INT_MAX))
        size = size_t(INT_MAX);
    return CL_Marl_File_Read(dev_, buffer, int(size), fd_);
}

} // namespace dashview::backup
