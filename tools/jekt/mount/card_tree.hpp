// What `jekt mount` shows of a card: its folders and files as they stand
// when it is mounted (read-only, so they never change), and reads of the
// files through the card library.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "library.hpp"

namespace jektcli {

struct TreeFile {
    std::string name;      // as shown in the mount
    std::string card_path; // "/FOLDER/NAME" as the library takes it
    uint64_t size = 0;     // a never-closed recording: its recovered size
    std::time_t created = 0, written = 0;
    bool damaged = false; // listed, but reads fail
};

struct TreeFolder {
    std::string name;
    std::vector<TreeFile> files;
    std::time_t newest = 0; // the time of its newest file
};

// A stretch of a read: bytes of the file that either lie as they are at
// `device_offset` of `device_fd`, or (device_fd < 0) are read through the
// library.
struct ReadPiece {
    uint64_t offset = 0;
    size_t length = 0;
    int device_fd = -1;
    uint64_t device_offset = 0;
};

// One open card file shared by every reader of it. The library keeps one
// position per file, so a seek and the read after it go together; the
// block last read is kept for the next sequential reads.
class OpenCardFile {
public:
    OpenCardFile(Card &card, const TreeFile &file);
    ~OpenCardFile();
    OpenCardFile(const OpenCardFile &) = delete;
    OpenCardFile &operator=(const OpenCardFile &) = delete;
    bool ok() const { return fd_ > 0; }
    // pread: bytes read (short at the end), or -errno.
    long read(char *buffer, size_t size, off_t offset);
    // What a read of `size` bytes at `offset` is made of, in order and never
    // past the file's size; empty at the end. Bytes the library hands out
    // where they lie are read from a descriptor of the device's own, so the
    // caller can pass them on without copying them.
    std::vector<ReadPiece> pieces(size_t size, off_t offset);

private:
    static constexpr size_t kBlock = 1 << 20;   // read-ahead for sequential reads
    static constexpr uint64_t kAhead = 4 << 20; // asked of the device ahead of the reader
    void read_ahead(uint64_t from);
    Card &card_;
    uint64_t size_;
    int fd_;
    int device_fd_;         // -1: everything through the library
    uint64_t asked_to_ = 0; // the device was asked for the file's bytes up to here
    std::mutex lock_;
    std::vector<char> block_;
    uint64_t block_start_ = 0;
};

class CardTree {
public:
    // Lists every folder, learning the recovered size of never-closed
    // recordings by opening them (in memory only: the card is read-only).
    explicit CardTree(Card &card);

    const std::vector<TreeFolder> &folders() const { return folders_; }
    std::time_t newest() const { return newest_; }
    const TreeFolder *folder(const std::string &name) const;
    // path: "/FOLDER/NAME" as seen in the mount.
    const TreeFile *file(const std::string &path) const;

    // Opens for a reader (shared with the file's other readers); null and
    // errno value when the file cannot be read.
    std::shared_ptr<OpenCardFile> open(const TreeFile &file, int *error);
    void release(const TreeFile &file);

private:
    Card &card_;
    std::vector<TreeFolder> folders_;
    std::time_t newest_ = 0;
    std::mutex open_lock_;
    std::map<std::string, std::pair<std::shared_ptr<OpenCardFile>, int>> open_; // card path -> file, readers
};

} // namespace jektcli
