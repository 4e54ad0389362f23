/*
 * Jekt: the dashcam card file system library.
 *
 * A flat C interface over the card file system partition of a dashcam SD card
 * (or an image of one). Device names are whole-disk block device paths
 * (/dev/sdb, /dev/mmcblk0) or disk image file paths.
 *
 * Result conventions: device, partition, format and folder calls return 0 or
 * a small positive error code (JEKT_E_*); file calls return a count, a handle
 * or -1 (CL_Marl_File_Seek returns 0 on failure).
 */
#ifndef JEKT_H
#define JEKT_H

/* Qt defines `slots` as a keyword macro; the descriptor has a field of that
 * name, so it is set aside while this header is read. */
#if defined(slots)
#pragma push_macro("slots")
#undef slots
#define JEKT_SLOTS_SET_ASIDE
#endif

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define JEKT_API __declspec(dllexport)
#else
#define JEKT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. */
enum {
    JEKT_OK = 0,
    JEKT_PARTITION_PRESENT = 1, /* CL_Marl_Check_Marl_partition only */
    JEKT_E_NOMEM = 4,
    JEKT_E_NO_HANDLE = 5, /* also: low-level format requested */
    JEKT_E_PARTITION_SETUP = 8,
    JEKT_E_EMPTY_FOLDER_NAME = 13,
    JEKT_E_TOO_MANY_FOLDERS = 14,
    JEKT_E_CLOSE_NO_PARTITION = 15,
    JEKT_E_NAME_LENGTH = 19,
    JEKT_E_NO_CHAIN = 29,
    JEKT_I_NO_FILES = 36,
    JEKT_E_NO_FREE_CLUSTER = 37,
    JEKT_E_RING_FULL = 38,
    JEKT_E_SEEK = 40,
    JEKT_E_READ = 41,
    JEKT_E_WRITE = 42,
    JEKT_E_OPEN = 43,
    JEKT_E_NO_PARTITION = 44,
    JEKT_E_NO_FOLDER = 45,
    JEKT_E_UNKNOWN_DEVICE = 46,
    JEKT_E_BUSY = 47 /* another process holds the card */
};

/* CL_Marl_Device_Open flags. Without JEKT_OPEN_WRITE the card is shared with
 * other readers, and its first write waits until they are gone; with it the
 * process has the card alone from the start (other bits are ignored). Either
 * waits a bounded time (JEKT_LOCK_WAIT_MS, default 10 s) for another
 * process's lock, then fails with JEKT_E_BUSY. */
#define JEKT_OPEN_WRITE 0x10000
/* Opens the card for reading only: the device is opened O_RDONLY and nothing
 * is ever written to it. What an ordinary open repairs (chains left open,
 * the size of a recording that was never closed) is repaired in memory only,
 * so lists and reads are the same as after an ordinary open. Opening a file
 * for writing fails (-1, errno EROFS). Wins over JEKT_OPEN_WRITE. A card this
 * process already has open for writing is shared as it is; a later ordinary
 * open, or a change made by name (partitions, format), makes a read-only
 * card writable first and writes what was repaired in memory. */
#define JEKT_OPEN_READONLY 0x20000

#pragma pack(push, 1)

/* Device descriptor: zero-filled by the caller, filled by CL_Marl_Device_Open.
 * Its first field is the handle of the mounted partition (0 = none). */
typedef struct stDEV_DESC {
    uint32_t partition;            /*   0 */
    uint8_t part_count;            /*   4 */
    uint8_t slots[4][16];          /*   5: only slot 1 (offset 21) is written */
    uint8_t unused[23];            /*  69 */
    uint8_t boot_spc;              /*  92: sectors-per-cluster byte of the boot sector */
    uint32_t boot_reserved_hidden; /* 93 */
    uint32_t fat_start;            /*  97: always 32 */
    uint32_t root_cluster;         /* 101: always 2 */
    uint32_t total_sectors;        /* 105 */
    uint32_t backup_boot;          /* 109: always 6 */
    uint16_t boot_reserved;        /* 113 */
} stDEV_DESC;

/* One root folder. As input of CL_Marl_Format, `space` holds a percentage. */
typedef struct stDIR_INFO {
    char name[64];      /*  0 */
    uint64_t space;     /* 64 */
    uint32_t max_files; /* 72 */
    uint8_t type;       /* 76 */
} stDIR_INFO;

/* One file of a file list or of CL_Marl_Get_FileInfo. */
typedef struct stFILE_INFO {
    char name[98];      /*   0 */
    int32_t fd;         /*  98 */
    uint32_t size;      /* 102 */
    uint8_t caller[22]; /* 106: never written by the library */
} stFILE_INFO;

typedef struct stDEVICE_INFO {
    uint32_t reserved[3];
    uint32_t sectors; /* 12: number of 512-byte sectors */
} stDEVICE_INFO;

/* One run of a file's bytes, from CL_Marl_Get_FileExtents. */
typedef struct stFILE_EXTENT {
    uint64_t file_offset;   /*  0 */
    uint64_t length;        /*  8: bytes, never past the file's size */
    uint64_t device_offset; /* 16: byte offset on the device; with JEKT_EXTENT_ON_DEVICE only */
    uint32_t flags;         /* 24: JEKT_EXTENT_* */
    uint32_t reserved;      /* 28: 0 */
} stFILE_EXTENT;

#pragma pack(pop)

#ifdef __cplusplus
#define JEKT_STATIC_ASSERT static_assert
#else
#define JEKT_STATIC_ASSERT _Static_assert
#endif
JEKT_STATIC_ASSERT(sizeof(stDEV_DESC) == 115, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, part_count) == 4, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, slots) == 5, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, boot_spc) == 92, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, boot_reserved_hidden) == 93, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, fat_start) == 97, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, root_cluster) == 101, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, total_sectors) == 105, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, backup_boot) == 109, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(offsetof(stDEV_DESC, boot_reserved) == 113, "stDEV_DESC layout");
JEKT_STATIC_ASSERT(sizeof(stDIR_INFO) == 77, "stDIR_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stDIR_INFO, space) == 64, "stDIR_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stDIR_INFO, max_files) == 72, "stDIR_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stDIR_INFO, type) == 76, "stDIR_INFO layout");
JEKT_STATIC_ASSERT(sizeof(stFILE_INFO) == 128, "stFILE_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_INFO, fd) == 98, "stFILE_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_INFO, size) == 102, "stFILE_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_INFO, caller) == 106, "stFILE_INFO layout");
JEKT_STATIC_ASSERT(sizeof(stDEVICE_INFO) == 16, "stDEVICE_INFO layout");
JEKT_STATIC_ASSERT(offsetof(stDEVICE_INFO, sectors) == 12, "stDEVICE_INFO layout");
JEKT_STATIC_ASSERT(sizeof(stFILE_EXTENT) == 32, "stFILE_EXTENT layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_EXTENT, length) == 8, "stFILE_EXTENT layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_EXTENT, device_offset) == 16, "stFILE_EXTENT layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_EXTENT, flags) == 24, "stFILE_EXTENT layout");
JEKT_STATIC_ASSERT(offsetof(stFILE_EXTENT, reserved) == 28, "stFILE_EXTENT layout");

/* Called after every deleted file: (fd, length of path, "/FOLDER/NAME"). */
typedef void (*CL_Marl_File_Delete_Cb)(int fd, int path_len, const char *path);

/* Exported data word kept for callers that look it up; never used here. */
JEKT_API extern void *fptr_file_delete_cb;

/* Library state. */
JEKT_API int CL_Marl_Start(void);
JEKT_API int CL_Marl_Stop(void);
JEKT_API CL_Marl_File_Delete_Cb CL_Marl_File_Delete_Callback_Register(CL_Marl_File_Delete_Cb cb);

/* Devices and partitions. kind: 1 = FAT32 slot, 2 = card file system slot,
 * 7 = every slot (deletion only). */
JEKT_API int CL_Marl_Check_Marl_partition(const char *name);
JEKT_API int CL_Marl_Get_Master_Device_Info(const char *name, stDEVICE_INFO *out);
JEKT_API int CL_Marl_Get_Device_Info(stDEV_DESC *dev, stDEVICE_INFO *out);
JEKT_API int CL_Marl_Create_Partition(const char *name, int kind, uint64_t size_mib, int *slot_out, int *sectors_out);
JEKT_API int CL_Marl_Delete_Partition(const char *name, int kind);
/* folder_table: one count byte, then that many packed stDIR_INFO records
 * whose `space` is the folder's share of the clusters in percent. */
JEKT_API int CL_Marl_Format(const char *name, const char *volume, int kind, int mode, const void *folder_table);
JEKT_API int CL_Marl_Device_Open(const char *name, const char *volume, int flags, stDEV_DESC *dev);
JEKT_API int CL_Marl_Device_Close(stDEV_DESC *dev);

/* Folders. */
JEKT_API int CL_Marl_Get_Dir_Info(stDEV_DESC *dev, const char *folder, stDIR_INFO *out, uint64_t *total,
                                  uint64_t *free_space);
/* buffer: one count byte, then one stDIR_INFO per folder. */
JEKT_API int CL_Marl_Get_Dir_List(stDEV_DESC *dev, void *buffer);
JEKT_API int CL_Marl_Get_Dir_Desciptor(stDEV_DESC *dev, const char *folder, uint32_t *handle_out);
/* buffer: uint32 number wanted at offset 0, then that many stFILE_INFO slots.
 * *start counts from 1 and is advanced by the number returned.
 * order 0: oldest first; any other value: newest first. */
JEKT_API int CL_Marl_Get_FileList(stDEV_DESC *dev, const char *folder, uint32_t *start, void *buffer, int order);

/* Files. path: "/FOLDER/NAME". mode "w" creates, anything else reads. */
JEKT_API int CL_Marl_File_Open(stDEV_DESC *dev, const char *path, const char *mode, int unused1, int unused2, int fd);
JEKT_API int CL_Marl_File_Read(stDEV_DESC *dev, void *buffer, int size, int fd);
/* On failure errno holds the system's reason (EIO when the device gave none). */
JEKT_API int CL_Marl_File_Write(stDEV_DESC *dev, const void *buffer, int size, int fd);
/* origin: 0 start, 1 position, 2 end. Returns the new position, 0 on failure. */
JEKT_API int CL_Marl_File_Seek(stDEV_DESC *dev, int fd, int origin, int offset);
JEKT_API int CL_Marl_File_Tell(stDEV_DESC *dev, int fd);
JEKT_API int CL_Marl_File_Close(stDEV_DESC *dev, int fd);
/* Instead of closing a file opened for writing: deletes it with its clusters,
 * so a write that failed half-way never looks complete. 0 or -1. */
JEKT_API int CL_Marl_File_Discard(stDEV_DESC *dev, int fd);
JEKT_API int CL_Marl_Get_FileInfo(stDEV_DESC *dev, int fd, stFILE_INFO *out);
/* The times of a file's entry, for any fd of a file list (opened or not):
 * FAT date in the high 16 bits, FAT time in the low 16 (local time), as
 * created and as last written. 0 or -1. */
JEKT_API int CL_Marl_Get_FileTimes(stDEV_DESC *dev, int fd, uint32_t *created, uint32_t *written);

/* The bytes of the run lie unchanged at device_offset of the device that was
 * opened (the image file or block device of that name): reading them there
 * gives what CL_Marl_File_Read gives. Without it the run must be read with
 * CL_Marl_File_Read (bytes repaired in memory on a read-only card, a device
 * the library cannot hand out, bytes past the file's chain). */
#define JEKT_EXTENT_ON_DEVICE 0x1
/* Where the bytes [offset, offset + length) of a file open for reading lie,
 * cut at its size (a never-closed recording: its recovered size): up to
 * `max` runs in file order, each either one stretch of consecutive clusters
 * on the device or a stretch to read through the library. Call again from
 * the end of the last run for more. The file's position is left as it is.
 * The runs hold while the file stays open on a card that is not written
 * meanwhile: on a read-only card, always. Returns the number of runs (0 at
 * or past the end of the file, or for length or max 0), or -1: bad handle,
 * a file open for writing, max < 0, or out NULL with max > 0. */
JEKT_API int CL_Marl_Get_FileExtents(stDEV_DESC *dev, int fd, uint64_t offset, uint64_t length, stFILE_EXTENT *out,
                                     int max);

/* Exports that do nothing and return 0, whatever they are passed. */
#ifdef __cplusplus
#define JEKT_ANY_ARGS ...
#else
#define JEKT_ANY_ARGS
#endif
JEKT_API int CL_Marl_Get_Partition_Info(JEKT_ANY_ARGS);
JEKT_API int CL_Marl_Get_FAT32_Partition(JEKT_ANY_ARGS);
JEKT_API int CL_Marl_Get_Marl_Partition(JEKT_ANY_ARGS);
JEKT_API int CL_Marl_Get_Available_Partition(JEKT_ANY_ARGS);
JEKT_API int CL_Marl_Fwrite_Header_Update(JEKT_ANY_ARGS);
JEKT_API int CL_Marl_Get_Finfo_with_Fname(JEKT_ANY_ARGS);

/* Diagnostics. Every log line ("[ERROR]...", "[INFO]...", "[JEKT]...") goes to
 * the installed handler; with none installed, to stderr when JEKT_LOG=1.
 * Pass NULL to return to the default. */
typedef void (*jekt_log_handler)(const char *line, void *context);
JEKT_API void jekt_set_log_handler(jekt_log_handler handler, void *context);

#ifdef __cplusplus
}
#endif

#if defined(JEKT_SLOTS_SET_ASIDE)
#pragma pop_macro("slots")
#undef JEKT_SLOTS_SET_ASIDE
#endif

#endif /* JEKT_H */
