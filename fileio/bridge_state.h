// The bridge's shared state: the open-file list and the card volume.
// Internal to the engine.
#pragma once

#include "bridge_backend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dashview {

// One card file as the library knows it. The library gives every open of the
// same file the same fd and one shared position, so bridge handles on one fd
// share this record: it is closed in the library with the last of them, and
// each handle keeps a position of its own.
struct CardFile {
    int fd = 0;
    int refs = 0;             // bridge handles on this fd; list mutex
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
    std::mutex mutex; // guards everything below; no underlying call runs under it
    std::map<int, std::shared_ptr<OpenFile>> files;
    std::map<int, std::weak_ptr<CardFile>> card_files; // by library fd
    int next_handle = 0;
    stDEV_DESC *dev = nullptr;
    std::string card_source;
    BridgeBackend backend = default_bridge_backend();
};

BridgeState &bridge_state();

} // namespace dashview
