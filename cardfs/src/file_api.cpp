// The file exports: handles in, handles out.
#include "bytes.h"
#include "chain_audit.h"
#include "disk.h"
#include "entry.h"
#include "fat.h"
#include "file_extents.h"
#include "file_io.h"
#include "folder.h"
#include "jekt.h"
#include "library.h"
#include "log.h"
#include "open_files.h"
#include "read_only.h"
#include "reclaim.h"

#include <cerrno>
#include <cstring>
#include <string>

using namespace jekt;

namespace {

// A call on an fd: the partition, the record, and the record's io lock.
struct FdCall {
    // Members are destroyed in reverse order: io unlocks first, while rec still keeps alive the
    // mutex it refers to.
    std::shared_ptr<stPART> part;
    std::shared_ptr<stOPEN_FILE> rec;
    std::unique_lock<std::mutex> io;
};

// On success the caller holds the record's io lock until its FdCall goes out of scope, so calls
// that come through here run one after another on the same fd.
bool lookup(stDEV_DESC *dev, int fd, const char *api, FdCall *call) {
    call->part = partition_of(dev);
    if (!call->part) {
        log_error("[ERROR]%s, doesn't find part object\n", api);
        return false;
    }
    call->rec = find_open_file(*call->part, fd);
    if (call->rec) {
        call->io = std::unique_lock<std::mutex>(call->rec->io);
        // Another thread may have closed the file while this one waited for the lock; the record
        // is then still in hand but finished.
        if (!call->rec->dead)
            return true;
        call->io.unlock();
    }
    log_error("[ERROR]get_file_open_file_list, find_open_file_list failed, fd:0x%x\n", unsigned(fd));
    log_error("[ERROR]%s, get_file_open_file_list failed\n", api);
    return false;
}

// Runs under the folder's create_lock, taken by resolve_path. The entry is written to the card
// before the file object is made, so a failed write leaves no object behind for a file the card
// does not have.
int create_file(stPART &p, stFOLD &f, const std::string &name) {
    // Checked before anything is reserved: a refused name must not leave a
    // reserved slot behind in the ring.
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
        log_error("[ERROR]setup_file_entry, invalid file length:%d\n", int(name.size()));
        return JEKT_E_NAME_LENGTH;
    }
    int rc = verify_fold_space_ex(p, f);
    if (rc != 0) {
        log_error("[ERROR]create_file, verify_fold_space failed\n");
        return rc;
    }
    uint32_t slot = 0, cluster = 0;
    if ((rc = find_free_file_entry(p, f, &slot)) != 0) {
        if (rc == JEKT_E_RING_FULL)
            log_error("[ERROR]create_file, find_free_file_entry, no free entry\n");
        else
            log_error("[ERROR]create_file, find_free_file_entry failed, ret:%d\n", rc);
        return rc;
    }
    if ((rc = find_free_fcon_fat_entry(p, f, &cluster)) != 0) {
        log_error("[ERROR]create_file, find_free_fcon_fat_entry failed, fat is full, ret:%d\n", rc);
        return rc;
    }
    const RingState ring = ring_state(f);
    log_info("[JEKT]+WR File, Folder:%s, File:%s, Start Clus:%d, File Entry:%d, hdr:%d, tail:%d, free:%d\n",
             f.name.c_str(), name.c_str(), int(cluster), int(slot), ring.head, ring.tail, ring.free);
    uint8_t entry[kEntrySize];
    if ((rc = create_file_entry(p, f, name.c_str(), cluster, slot, entry)) != 0) {
        log_error("[ERROR]create_file, write_file_entry failed\n");
        return rc;
    }
    create_file_object(f, name, cluster, slot, entry);
    return 0;
}

// Finds files whether open or not. folder_lock stays held while each list_lock is taken, and the
// returned pointer keeps the file alive after both are released.
std::shared_ptr<stFILE> find_file_by_fd(stPART &p, int fd) {
    std::lock_guard<std::mutex> lock(p.folder_lock);
    for (auto &f : p.folders) {
        std::lock_guard<std::mutex> list(f->list_lock);
        for (auto &file : f->files)
            if (file->fd == fd)
                return file;
    }
    return nullptr;
}

// A name the mount gave after a slot ("NAME~SLOT"), which may be longer
// than a name on the card.
bool slot_name(const std::string &name) {
    // NEWS~12 passes: the last tilde is at 4 and only digits follow. The suffix limit counts the
    // tilde too, and a tilde with nothing behind it fails.
    const size_t tilde = name.rfind('~');
    return tilde != std::string::npos && tilde <= kMaxNameLength && name.size() - tilde <= kSlotSuffixLength &&
           name.size() > tilde + 1 && name.find_first_not_of("0123456789", tilde + 1) == std::string::npos;
}

// Finds or creates the file a path names. Null after logging why not.
std::shared_ptr<stFILE> resolve_path(stPART &p, const char *path, bool write, int *existing_fd) {
    std::string s(path);
    size_t slash = s.rfind('/');
    std::string folder = s.size() > 1 ? s.substr(1, slash == std::string::npos || slash == 0 ? 0 : slash - 1) : "";
    std::string name = slash == std::string::npos ? "" : s.substr(slash + 1);
    if (name.size() > kMaxNameLength && (write || !slot_name(name))) {
        log_error("[ERROR]CL_Marl_File_Open, file_name length is over limit, %s, %d\n", name.c_str(), int(name.size()));
        return nullptr;
    }
    stFOLD *f = get_folder_object(p, folder);
    if (!f) {
        log_error("[ERROR]CL_Marl_File_Open, get_folder_object failed\n");
        return nullptr;
    }
    // Reading looks for an open record first and hands back its fd with a null result, then for a
    // known file object. Failing that, generate_file_object gets the last try, so the error logged
    // before it is not yet final.
    if (!write) {
        if (auto rec = find_open_file_by_name(p, *f, name)) {
            *existing_fd = rec->file->fd;
            return nullptr;
        }
        if (auto file = find_file_object(*f, name))
            return file;
        log_error("[ERROR]CL_Marl_File_Open for read, find_file_object failed\n");
        auto file = generate_file_object(p, *f, name);
        if (!file)
            log_error("[ERROR]CL_Marl_File_Open, create_file_entry failed\n");
        return file;
    }
    // Held from the search to the creation, so two threads cannot both find the name missing and
    // create it twice. An existing file is refused, not overwritten.
    std::lock_guard<std::mutex> creating(f->create_lock);
    if (find_file_object(*f, name)) {
        log_info("[INFO]CL_Marl_File_Open, find_file_object for writing, same file existed\n");
        return nullptr;
    }
    if (create_file(p, *f, name) != 0) {
        log_error("[ERROR]CL_Marl_File_Open, create_file_entry failed\n");
        return nullptr;
    }
    return find_file_object(*f, name);
}

// A file never closed after writing: it gets the size of its whole chain.
void recover_not_committed(stPART &p, stOPEN_FILE &rec) {
    stFILE &file = *rec.file;
    // The size counts whole clusters, so a chain of 3 gives 3 x kClusterBytes even if the last one
    // was only partly written. The object in memory keeps this size when the write below fails.
    file.size = uint32_t(rec.chain.clusters.size()) * kClusterBytes;
    put32(file.entry + kEntrySizeField, file.size);
    log_info("[INFO]CL_Marl_File_Open, recover not committed file, file_name:%s, file_size:%d\n", file.name.c_str(),
             int(file.size));
    // A write-protected card keeps the file uncommitted, but the recording
    // it holds (often the one that matters most) still opens and reads.
    if (write_file_entry(p, *file.folder, file.entry_index, file.entry) != 0)
        log_error("[ERROR]CL_Marl_File_Open, recover file, write_file_entry failed\n");
}

// One record serves every open of a file. It is set up completely before
// anyone else can reach it.
int open_record(stPART &p, const std::shared_ptr<stFILE> &file, bool write) {
    // Openers that share a record share its position too, and CL_Marl_File_Close ends the fd for
    // all of them.
    if (find_open_record(p, *file))
        return file->fd;
    auto rec = std::make_shared<stOPEN_FILE>();
    rec->file = file;
    rec->mode = write ? 2 : 1;
    // construct_file_cluster_chain refuses a chain whose memory is not allocated, so this comes
    // before the walk.
    rec->chain.alloc();
    if (!write) {
        rec->position = 0;
        // Damage already noted on the file refuses it without walking the table again.
        if (!file->damage.empty()) {
            log_error("[ERROR]damaged file /%s/%s: %s\n", file->folder->name.c_str(), file->name.c_str(),
                      file->damage.c_str());
            return -1;
        }
        ChainWalk walk;
        int rc = construct_file_cluster_chain(p, *file->folder, file->first_cluster, rec->chain, &walk);
        // Only damage is reported against the file; a failed read of the table says nothing about
        // the chain and just fails this open.
        if (rc == JEKT_E_NO_CHAIN)
            report_damaged_file(*file->folder, *file, describe_chain(*file->folder, walk));
        if (rc != 0) {
            log_error("[ERROR]CL_Marl_File_Open, register_open_file_list failed\n");
            return -1;
        }
        if (file->size == 0) {
            // Committing it with its chain's size needs the chain closed too.
            if (walk.end == ChainEnd::Free)
                close_open_chain(p, rec->chain);
            recover_not_committed(p, *rec);
        }
    }
    if (!publish_open_file(p, rec)) {
        log_error("[ERROR]CL_Marl_File_Open, register_open_file_list failed\n");
        return -1;
    }
    return file->fd;
}

} // namespace

extern "C" {

JEKT_API int CL_Marl_File_Open(stDEV_DESC *dev, const char *path, const char *mode, int, int, int fd) {
    auto part = partition_of(dev);
    if (!part) {
        log_error("[ERROR]CL_Marl_File_Open, doesn't find part object\n");
        return -1;
    }
    // Only the first character of mode counts, and a null mode means reading.
    const bool write = mode && mode[0] == 'w';
    if (!path)
        return -1;
    // Tested before resolve_path, which for writing would already reserve a slot and write to the
    // card.
    if (write && disk_read_only(*part->disk)) {
        log_error("[ERROR]CL_Marl_File_Open, the card is open read-only, %s\n", path);
        errno = EROFS;
        return -1;
    }
    std::shared_ptr<stFILE> file;
    // For reading, a path without a slash, the empty one included, selects the file by the fd
    // argument instead.
    if (!write && !std::strchr(path, '/')) {
        if (!(file = find_file_by_fd(*part, fd))) {
            log_error("[ERROR]CL_Marl_File_Open, doesn't find p_file in case null file_path, fd:0x%x\n", unsigned(fd));
            return -1;
        }
    } else {
        // resolve_path sets this for a file that is already open, whose fd is returned without
        // making a second record; 0 stands for none.
        int existing = 0;
        file = resolve_path(*part, path, write, &existing);
        if (existing)
            return existing;
        if (!file)
            return -1;
    }
    return open_record(*part, file, write);
}

JEKT_API int CL_Marl_File_Read(stDEV_DESC *dev, void *buffer, int size, int fd) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_File_Read", &call))
        return -1;
    // A negative size must be stopped here: cast to uint32_t, -1 would ask for 4294967295 bytes. A
    // null buffer is accepted with size 0.
    if (size < 0 || (size > 0 && !buffer))
        return -1;
    return read_file(*call.part, *call.rec, static_cast<uint8_t *>(buffer), uint32_t(size));
}

JEKT_API int CL_Marl_File_Write(stDEV_DESC *dev, const void *buffer, int size, int fd) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_File_Write", &call))
        return -1;
    if (size < 0 || (size > 0 && !buffer))
        return -1;
    // Recordings opened for reading are never changed through that handle.
    if (call.rec->mode != 2) {
        log_error("[ERROR]CL_Marl_File_Write, file is opened for reading, fd:0x%x\n", unsigned(fd));
        return -1;
    }
    // Cleared so that a reason found afterwards belongs to this write and not to an earlier
    // transfer on the thread. A failure without a device reason is reported as EIO.
    clear_device_error();
    int ret = size == 0 ? 0 : write_file(*call.part, *call.rec, static_cast<const uint8_t *>(buffer), uint32_t(size));
    if (ret < 0) {
        log_error("[ERROR]CL_Marl_File_Write, write_file failed, ret:%d\n", ret);
        errno = last_device_error() ? last_device_error() : EIO;
        return -1;
    }
    return ret;
}

JEKT_API int CL_Marl_File_Discard(stDEV_DESC *dev, int fd) {
    auto part = partition_of(dev);
    auto rec = part ? find_open_file(*part, fd) : nullptr;
    if (!rec || rec->mode != 2 || !rec->file->folder) {
        log_error("[ERROR]CL_Marl_File_Discard, no file open for writing, fd:0x%x\n", unsigned(fd));
        return -1;
    }
    std::shared_ptr<stFILE> file = rec->file;
    stFOLD &f = *file->folder;
    // The lock covers both the deletion and the addition to free_space, so another holder does not
    // see one without the other. The record is unlinked only after success: a failed deletion
    // leaves it in the list of open files.
    std::lock_guard<std::mutex> space(f.space_lock);
    uint64_t freed = 0;
    if (delete_file(*part, f, file, &freed) != 0) {
        log_error("[ERROR]CL_Marl_File_Discard, delete_file failed\n");
        return -1;
    }
    f.free_space += freed;
    unlink_open_file(*part, rec);
    return 0;
}

JEKT_API int CL_Marl_File_Seek(stDEV_DESC *dev, int fd, int origin, int offset) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_File_Seek", &call))
        return 0;
    int ret = seek_file(*call.rec, origin, offset);
    if (ret < 0) {
        log_error("[ERROR]CL_Marl_File_Seek, seek_file failed, ret:%d\n", ret);
        // Failure returns 0 here, not -1, so a caller cannot tell it from a seek that yields 0.
        return 0;
    }
    return ret;
}

JEKT_API int CL_Marl_File_Tell(stDEV_DESC *dev, int fd) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_File_Tell", &call))
        return -1;
    return call.rec->position;
}

JEKT_API int CL_Marl_File_Close(stDEV_DESC *dev, int fd) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_File_Close", &call))
        return -1;
    // The fd ends even when close_file fails, so a close cannot be repeated. dead is set before
    // the unlock: a call already waiting in lookup then sees it, although the record is not yet
    // unlinked.
    int rc = close_file(*call.part, *call.rec);
    call.rec->dead = true;
    call.io.unlock();
    unlink_open_file(*call.part, call.rec);
    if (rc != 0) {
        log_error("[ERROR]CL_Marl_File_Close, close_file failed\n");
        return -1;
    }
    return 0;
}

JEKT_API int CL_Marl_Get_FileInfo(stDEV_DESC *dev, int fd, stFILE_INFO *out) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_Get_FileInfo", &call))
        return -1;
    if (!out)
        return -1;
    const stFILE &file = *call.rec->file;
    std::memset(out->name, 0, sizeof out->name);
    // Longer names are cut; the zeros set above leave a terminator.
    std::memcpy(out->name, file.name.data(), std::min<size_t>(file.name.size(), sizeof out->name - 1));
    out->fd = file.fd;
    out->size = file.size;
    return 0;
}

JEKT_API int CL_Marl_Get_FileTimes(stDEV_DESC *dev, int fd, uint32_t *created, uint32_t *written) {
    // Unlike CL_Marl_Get_FileInfo this needs no open record: the fd of a known file object is
    // enough.
    auto part = partition_of(dev);
    auto file = part ? find_file_by_fd(*part, fd) : nullptr;
    if (!file) {
        log_error("[ERROR]CL_Marl_Get_FileTimes, no file, fd:0x%x\n", unsigned(fd));
        return -1;
    }
    const uint8_t *e = file->entry + kShortEntry;
    // The FAT date goes into the upper 16 bits and the time into the lower: 0x5A21 and 0x6000 give
    // 0x5A216000. The year sits in a date's top bits, so later times compare greater. Either
    // pointer may be null.
    if (created)
        *created = uint32_t(le16(e + 16)) << 16 | le16(e + 14);
    if (written)
        *written = uint32_t(le16(e + 24)) << 16 | le16(e + 22);
    return 0;
}

JEKT_API int CL_Marl_Get_FileExtents(stDEV_DESC *dev, int fd, uint64_t offset, uint64_t length, stFILE_EXTENT *out,
                                     int max) {
    FdCall call;
    if (!lookup(dev, fd, "CL_Marl_Get_FileExtents", &call))
        return -1;
    // Only records opened for reading qualify, whose chain was walked to its end by open_record. A
    // null out is accepted when max is 0.
    if (max < 0 || (max > 0 && !out) || call.rec->mode != 1) {
        log_error("[ERROR]CL_Marl_Get_FileExtents, invalid arguments or a file open for writing, fd:0x%x\n",
                  unsigned(fd));
        return -1;
    }
    return file_extents(*call.part, *call.rec, offset, length, out, max);
}

} // extern "C"
