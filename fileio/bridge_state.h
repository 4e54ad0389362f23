// A recording source's own state: its open-file list and its card device.
// Internal to fileio.
#pragma once

#include "bridge_backend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dashview {

// One card file as the library knows it. The library gives every open of the
// same file the same fd and one shared position, so handles on one fd share
// this record: it is closed in the library with the last of them, and each
// handle keeps a position of its own.
struct CardFile {
    int fd = 0;
    int refs = 0;             // handles on this fd; list mutex
    std::mutex io;            // serialises positioning and transfer on the fd
    int64_t library_pos = -1; // the library's position as far as known; io
};

struct OpenFile {
    std::string path;
    bool card = false;
    bool writing = false;
    int os_fd = -1;
    std::shared_ptr<CardFile> card_file;
    int64_t pos = 0;  // card handles: this handle's position; card_file->io
    int64_t size = 0; // card handles: the file size; card_file->io
};

struct BridgeState {
    // The library hands every open of one file the same handle and closes it
    // for all at the first close: an open and the last close of one file must
    // not interleave, or the close would end the file under the new open.
    // Taken before `mutex`; the opens and closes of card files run under it.
    std::mutex open_close;
    mutable std::mutex mutex; // guards everything below; no underlying call runs under it
    std::map<int, std::shared_ptr<OpenFile>> files;
    std::map<int, std::weak_ptr<CardFile>> card_files; // by library fd
    int next_handle = 0;
    // Each call holds its own reference, so a device let go while a call is
    // under way is closed after it.
    std::shared_ptr<stDEV_DESC> dev;
    BridgeBackend backend = default_bridge_backend();
};

} // namespace dashview
