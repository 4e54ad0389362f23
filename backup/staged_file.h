// A new file written under a hidden temporary name in its destination's
// folder and renamed into place only when complete and on the disk, so that a
// failed or cancelled copy leaves nothing that looks like a whole file.
#pragma once

#include <cstddef>
#include <string>

namespace dashview::backup {

class StagedFile {
public:
    explicit StagedFile(std::string destination);
    ~StagedFile(); // removes the temporary file unless committed
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Each returns 0 or an errno value.
    // Creates the temporary file (O_CREAT | O_EXCL, never an existing one).
    int Create();
    int Write(const void *data, size_t size);
    // Flushes the contents to the disk.
    int Sync();
    // Renames into place. Without `replace` an existing destination is never
    // overwritten: EEXIST. SyncFolder then makes the new name last.
    int Commit(bool replace);

    // The open temporary file, for reading back what was written.
    int Fd() const { return fd_; }
    const std::string &Destination() const { return destination_; }

private:
    std::string destination_;
    std::string temp_;
    int fd_ = -1;
};

// Flushes a folder's entries (renames into it) to the disk; best effort, as
// some file systems cannot sync a folder.
void SyncFolder(const std::string &folder);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string &path);
// The part after the last "/".
std::string LeafOf(const std::string &path);

} // namespace dashview::backup
