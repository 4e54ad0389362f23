/*
 * Takes a snapshot of the card's folders and files when the tree is built, then answers lookups
 * from memory. Files are opened through a table keyed by card path, so the readers of one file
 * share an OpenCardFile until the last releases it. A read is split by pieces() into stretches on
 * the device and stretches for the library; read() serves the latter from a cached block.
 */
#include "card_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "fat_stamp.h"
#include "listing.hpp"
#include "printable.hpp"

namespace jektcli {
namespace {

// A stamp that does not convert becomes 0, which the tree takes as no time.
std::time_t from_fat(uint32_t stamp) {
    return dashview::FatStampTime(stamp).value_or(0);
}

// A never-closed recording gets its size when it is opened.
uint64_t recovered_size(Card &card, const std::string &card_path) {
    int fd = CL_Marl_File_Open(card.dev(), card_path.c_str(), "r", 0, 0, 0);
    if (fd <= 0)
        return 0;
    stFILE_INFO info{};
    uint64_t size = CL_Marl_Get_FileInfo(card.dev(), fd, &info) == 0 ? info.size : 0;
    CL_Marl_File_Close(card.dev(), fd);
    return size;
}

} // namespace

CardTree::CardTree(Card &card) : card_(card) {
    for (const FolderInfo &info : list_folders(card)) {
        if (info.name.find('/') != std::string::npos || info.name.empty())
            continue;
        TreeFolder folder{info.name, {}};
        for_each_file(card, info.name, false, [&](const FileEntry &entry) {
            TreeFile file;
            file.name = entry.name;
            file.card_path = "/" + info.name + "/" + entry.name;
            if (entry.name.find('/') != std::string::npos || entry.name == "." || entry.name == "..") {
                std::fprintf(stderr, "jekt: warning: %s cannot be a file name here; not shown\n",
                             printable(file.card_path).c_str());
                return;
            }
            file.damaged = !Library::damage_of(file.card_path).empty();
            // A listed size of 0 may belong to a never-closed recording, so such a file is opened
            // once to ask; if that fails it stays at 0. Damaged files keep their listed size
            // unopened.
            file.size = entry.size != 0 || file.damaged ? entry.size : recovered_size(card, file.card_path);
            uint32_t created = 0, written = 0;
            if (CL_Marl_Get_FileTimes(card.dev(), entry.fd, &created, &written) == 0) {
                file.created = from_fat(created);
                file.written = from_fat(written);
            }
            folder.newest = std::max(folder.newest, file.written);
            folder.files.push_back(std::move(file));
        });
        newest_ = std::max(newest_, folder.newest);
        folders_.push_back(std::move(folder));
    }
    // A folder without recordings has no time of its own: it shows the
    // card's newest, and an empty card the moment it was mounted (never 1970).
    if (newest_ == 0)
        newest_ = std::time(nullptr);
    for (TreeFolder &folder : folders_)
        if (folder.newest == 0)
            folder.newest = newest_;
}

// The pointer stays good as long as the tree does, since folders_ is not changed after the
// constructor.
const TreeFolder *CardTree::folder(const std::string &name) const {
    for (const TreeFolder &f : folders_)
        if (f.name == name)
            return &f;
    return nullptr;
}

const TreeFile *CardTree::file(const std::string &path) const {
    if (path.size() < 2 || path[0] != '/')
        return nullptr;
    const size_t slash = path.find('/', 1);
    if (slash == std::string::npos)
        return nullptr;
    // "/A/B" has its second slash at 2, giving folder "A" and name "B". A deeper path leaves a
    // slash in the name, which matches nothing because the listing drops such names.
    const TreeFolder *f = folder(path.substr(1, slash - 1));
    if (!f)
        return nullptr;
    const std::string name = path.substr(slash + 1);
    for (const TreeFile &file : f->files)
        if (file.name == name)
            return &file;
    return nullptr;
}

std::shared_ptr<OpenCardFile> CardTree::open(const TreeFile &file, int *error) {
    if (file.damaged) {
        *error = EIO;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(open_lock_);
    // The first reader adds an entry with a null file and 0 readers. A failed open must erase it
    // again, and both references are dead after that.
    auto &[opened, readers] = open_[file.card_path];
    if (!opened) {
        opened = std::make_shared<OpenCardFile>(card_, file);
        if (!opened->ok()) {
            open_.erase(file.card_path);
            *error = EIO;
            return nullptr;
        }
    }
    ++readers;
    return opened;
}

void CardTree::release(const TreeFile &file) {
    std::lock_guard<std::mutex> lock(open_lock_);
    // Each successful open() needs one release(). Dropping the entry closes the file only once no
    // caller still holds the shared pointer.
    auto it = open_.find(file.card_path);
    if (it != open_.end() && --it->second.second == 0)
        open_.erase(it);
}

OpenCardFile::OpenCardFile(Card &card, const TreeFile &file)
    : card_(card), size_(file.size), fd_(CL_Marl_File_Open(card.dev(), file.card_path.c_str(), "r", 0, 0, 0)),
      // A descriptor per file keeps the system's read-ahead of one reader
      // apart from another's.
      device_fd_(::open(card.path().c_str(), O_RDONLY | O_CLOEXEC)) {}

OpenCardFile::~OpenCardFile() {
    if (fd_ > 0)
        CL_Marl_File_Close(card_.dev(), fd_);
    if (device_fd_ >= 0)
        ::close(device_fd_);
}

std::vector<ReadPiece> OpenCardFile::pieces(size_t size, off_t offset) {
    std::vector<ReadPiece> out;
    if (offset < 0 || uint64_t(offset) >= size_)
        return out;
    const uint64_t end = std::min<uint64_t>(size_, uint64_t(offset) + size);
    stFILE_EXTENT runs[16];
    for (uint64_t pos = uint64_t(offset); pos < end;) {
        // One call describes at most 16 runs, so the outer loop asks again from where the last one
        // ended.
        const int n = device_fd_ < 0 ? 0 : CL_Marl_Get_FileExtents(card_.dev(), fd_, pos, end - pos, runs, 16);
        if (n <= 0) {
            out.push_back({pos, size_t(end - pos), -1, 0}); // the library's read says what is wrong
            break;
        }
        for (int i = 0; i < n && pos < end; ++i) {
            const stFILE_EXTENT run = runs[i];
            // A run may start before the wanted position: with 4096 bytes at file offset 0 and pos
            // 1000, skip is 1000, at most 3096 bytes are taken, and the device offset moves on by
            // 1000 too.
            const uint64_t skip = pos - run.file_offset, length = std::min(run.length - skip, end - pos);
            if (run.flags & JEKT_EXTENT_ON_DEVICE)
                out.push_back({pos, size_t(length), device_fd_, run.device_offset + skip});
            else
                out.push_back({pos, size_t(length), -1, 0});
            pos += length;
        }
    }
    read_ahead(end);
    return out;
}

// The system reads ahead on the device while a reader goes on straight, but
// knows nothing of where the file goes on after a gap: there the device is
// asked for the next stretch early. (Asking for what it reads ahead anyway
// only slows the reply down.)
void OpenCardFile::read_ahead(uint64_t from) {
    uint64_t start;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Nothing is asked while more than half the window is still ahead. In a long file, a
        // reader at 0 has the device asked up to 4 MiB; at 1 MiB nothing happens; at 2 MiB the
        // next request runs from 4 to 6 MiB.
        if (device_fd_ < 0 || from >= size_ || from + kAhead / 2 < asked_to_)
            return;
        start = std::max(from, asked_to_);
        asked_to_ = std::min<uint64_t>(size_, from + kAhead);
    }
    stFILE_EXTENT runs[17];
    // Starting one byte early makes run 0 the one already being read up to start, so the loop can
    // skip it.
    const int n = CL_Marl_Get_FileExtents(card_.dev(), fd_, start ? start - 1 : 0, from + kAhead - start + 1, runs, 17);
    for (int i = 1; i < n; ++i)
        if (runs[i].flags & JEKT_EXTENT_ON_DEVICE)
            (void)::posix_fadvise(device_fd_, off_t(runs[i].device_offset), off_t(runs[i].length), POSIX_FADV_WILLNEED);
}

long OpenCardFile::read(char *buffer, size_t size, off_t offset) {
    if (offset < 0)
        return -EINVAL;
    const uint64_t from = uint64_t(offset);
    if (from >= size_)
        return 0;
    size = size_t(std::min<uint64_t>(size, size_ - from));
    // Held for the whole copy, because the cached block and the library's file position are shared
    // by the file's readers.
    std::lock_guard<std::mutex> lock(lock_);
    size_t done = 0;
    while (done < size) {
        const uint64_t pos = from + done;
        if (pos < block_start_ || pos >= block_start_ + block_.size()) {
            // The block the position falls in; a file is at most 256 MiB.
            const uint64_t start = pos - pos % kBlock;
            const size_t want = size_t(std::min<uint64_t>(kBlock, size_ - start));
            block_.resize(want);
            block_start_ = start;
            if (CL_Marl_File_Seek(card_.dev(), fd_, 0, int(start)) != int(start) && start != 0) {
                // block_start_ has already moved, so the buffer is emptied lest its contents pass
                // for cached data. Bytes copied so far are still returned; the error is reported
                // only when there are none.
                block_.clear();
                return done ? long(done) : -EIO;
            }
            int got = CL_Marl_File_Read(card_.dev(), block_.data(), int(want), fd_);
            if (got <= 0) {
                block_.clear();
                return done ? long(done) : -EIO;
            }
            block_.resize(size_t(got));
        }
        // Stops at the end of the request or of the block: 1000 bytes at offset 1048000 take 576
        // from the first full block and 424 from the next.
        const size_t n = size_t(std::min<uint64_t>(size - done, block_start_ + block_.size() - pos));
        std::memcpy(buffer + done, block_.data() + (pos - block_start_), n);
        done += n;
    }
    return long(done);
}

} // namespace jektcli
