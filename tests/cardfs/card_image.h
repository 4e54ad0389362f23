// Test support for the card library: sparse image files, cards prepared
// through the public interface, raw inspection of what ended up on the image,
// and capture of the library's log lines.
#pragma once

#include <jekt.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cardtest {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kClusterBytes = 131072;
inline constexpr uint32_t kSectorsPerCluster = 256;
inline constexpr uint64_t kMiB = 1024 * 1024;
inline constexpr uint32_t kEoc = 0x0FFFFFF8;

using Bytes = std::vector<uint8_t>;
using Sector = std::array<uint8_t, kSectorBytes>;
using Entry = std::array<uint8_t, 128>;

uint16_t get16(const uint8_t *p);
uint32_t get32(const uint8_t *p);
void put16(uint8_t *p, uint16_t v);
void put32(uint8_t *p, uint32_t v);

// Deterministic, position-dependent content, so that misplaced bytes show.
Bytes pattern(size_t size, uint32_t seed);

// A private folder under TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Raw byte access to an image file, independent of the library.
// I/O failures throw, which the test framework reports as a failure.
class Image {
public:
    explicit Image(std::string path) : path_(std::move(path)) {}
    // A sparse file of the given size (ftruncate), replacing any old one.
    static Image create(const std::string &path, uint64_t bytes);

    const std::string &path() const { return path_; }
    uint64_t size() const;
    uint64_t allocated_bytes() const; // st_blocks * 512

    Bytes read(uint64_t offset, size_t length) const;
    void write(uint64_t offset, const void *data, size_t length) const;
    Sector sector(uint64_t lba) const;
    void put_sector(uint64_t lba, const Sector &s) const;
    uint32_t u32(uint64_t offset) const;
    void put_u32(uint64_t offset, uint32_t v) const;
    void fill(uint64_t offset, size_t length, uint8_t value) const;

private:
    std::string path_;
};

// Geometry of a card file system partition of T sectors.
struct Geometry {
    uint32_t total_sectors = 0; // T
    uint32_t fat_sectors = 0;   // F
    uint32_t clusters = 0;      // N
    static Geometry of(uint32_t total_sectors);
};

struct FolderPlan {
    std::string name;
    uint64_t percent = 0;
    uint32_t max_files = 1024;
    uint8_t type = 5;
};

// The folder plan the card tool uses (SD proportion 1).
std::vector<FolderPlan> card_tool_folders();
// Format argument: count byte, then packed 77-byte records.
Bytes folder_table(const std::vector<FolderPlan> &folders);

struct FolderLayout {
    std::string name;
    uint8_t type = 0;
    uint32_t max_files = 0;
    uint32_t start_cluster = 0;
    uint32_t clusters = 0;
    uint32_t fe_clusters = 0; // file-entry area
    uint32_t slots = 0;       // entries of the ring
    uint32_t fc_start = 0;    // file-content area
    uint32_t fc_clusters = 0;
    uint64_t total_space() const { return uint64_t(fc_clusters) * kClusterBytes; }
};

std::vector<FolderLayout> layout_folders(const Geometry &geo, const std::vector<FolderPlan> &folders);

// A card image with its card file system partition, as the on-card layout
// rules place things (not as the library reports them).
struct Card {
    std::string path;
    uint32_t first_sector = 0; // slot 1
    Geometry geo;
    std::vector<FolderPlan> folder_plans;
    std::vector<FolderLayout> folders;

    Image image() const { return Image(path); }
    const FolderLayout &folder(const std::string &name) const;
    uint64_t part_offset(uint64_t rel_sector) const { return (first_sector + rel_sector) * kSectorBytes; }
    uint64_t cluster_offset(uint32_t cluster) const;
    uint64_t slot_offset(const FolderLayout &f, uint32_t slot) const;
    uint64_t fat_offset(uint32_t cluster) const { return part_offset(32) + uint64_t(cluster) * 4; }

    Entry read_entry(const FolderLayout &f, uint32_t slot) const;
    uint32_t fat(uint32_t cluster) const;
    void set_fat(uint32_t cluster, uint32_t value) const;
    // Follows the allocation table on the image from `first`.
    std::vector<uint32_t> chain(uint32_t first) const;
    // The first `size` bytes of the file whose chain starts at `first`.
    Bytes file_bytes(uint32_t first, uint32_t size) const;
};

struct CardPlan {
    uint64_t disk_bytes = 0;
    uint64_t fat_mib = 200;
    uint64_t card_mib = 0; // 0: what is left, computed as the card tool does
    std::vector<FolderPlan> folders = card_tool_folders();
    bool create_image = true; // false: the path is an existing device of disk_bytes
};

// The card tool's partition sequence: device info, delete every entry, the
// FAT32 entry, the card file system entry. Leaves the partition unformatted.
Card partition_card(const std::string &path, const CardPlan &plan);
// CL_Marl_Format of the card file system slot with the card's folders.
void format_card(const Card &card);
Card make_card(const std::string &path, const CardPlan &plan);

// 512 MiB card, 8 MiB FAT32 slot, folders DATA (60 %) and PHOTO (40 %) of
// 1024 files: both keep only a 10 MiB reserve, so small writes never reclaim.
CardPlan data_card();

// File entry as the card stores it (times left zero).
Entry encode_entry(const std::string &name, uint32_t first_cluster, uint32_t size);
// Differences outside the time and date fields, as text (empty: same).
std::string entry_diff(const Entry &actual, const Entry &expected);
struct DecodedEntry {
    std::string name;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
};
// nullopt for a free or deleted-marked slot.
std::optional<DecodedEntry> decode_entry(const Entry &e);
// FAT date of the local calendar day of `t`.
uint16_t fat_date(time_t t);

// Files put straight onto the image, as an earlier session would have left
// them: the entry in its slot and a chain of `clusters` consecutive clusters
// from `first_cluster` (0: the folder's content cluster numbered like the
// slot), closed with an end-of-chain mark.
struct PlacedFile {
    uint32_t slot = 0;
    std::string name;
    uint32_t size = 100;
    uint32_t clusters = 1;
    uint32_t first_cluster = 0;
    bool deleted_mark = false; // 0xE5 in the short entry, no chain
};
void place_files(const Card &card, const FolderLayout &folder, const std::vector<PlacedFile> &files);

// Records the delete callback's calls while alive (one at a time).
struct DeletedFile {
    int fd = 0;
    int path_len = 0;
    std::string path;
};
class DeleteRecorder {
public:
    DeleteRecorder();
    ~DeleteRecorder();
    DeleteRecorder(const DeleteRecorder &) = delete;
    DeleteRecorder &operator=(const DeleteRecorder &) = delete;
    std::vector<DeletedFile> calls() const;
    std::vector<std::string> paths() const;
    void clear();

private:
    static void callback(int fd, int path_len, const char *path);
};

// Collects every log line the library emits while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> lines() const;
    bool has(const std::string &line) const;
    size_t count(const std::string &line) const;
    std::vector<std::string> starting_with(const std::string &prefix) const;
    void clear();
    std::string dump() const;

private:
    static void sink(const char *line, void *context);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A device descriptor that is closed again when the test leaves it open.
class Device {
public:
    explicit Device(std::string name) : name_(std::move(name)) { std::memset(&desc_, 0, sizeof desc_); }
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    int open(int flags = 0x82);
    int close();
    bool is_open() const { return open_; }
    stDEV_DESC *desc() { return &desc_; }
    const std::string &name() const { return name_; }

private:
    std::string name_;
    stDEV_DESC desc_;
    bool open_ = false;
};

// Record field readers (the records are packed: no references to members).
std::string info_name(const stFILE_INFO &i);
int32_t info_fd(const stFILE_INFO &i);
uint32_t info_size(const stFILE_INFO &i);

// Every file of a folder, paging 30 at a time as the catalogue does.
std::vector<stFILE_INFO> list_files(stDEV_DESC *dev, const std::string &folder, int order = 0);
std::vector<std::string> list_names(stDEV_DESC *dev, const std::string &folder, int order = 0);

// Creates /folder/name with `data` and closes it; returns the fd or -1.
int put_file(stDEV_DESC *dev, const std::string &folder, const std::string &name, const Bytes &data);
// Reads a whole file (size from Get_FileInfo) and closes it; nullopt on failure.
std::optional<Bytes> get_file(stDEV_DESC *dev, const std::string &folder, const std::string &name);

struct SpaceInfo {
    int result = -1;
    stDIR_INFO info{};
    uint64_t total = 0;
    uint64_t free = 0;
};
SpaceInfo dir_info(stDEV_DESC *dev, const std::string &folder);

// Base fixture: log capture, a started library and a private folder.
class CardFsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // As a new process would see the cards: no disk objects known.
    void fresh_session();
    std::string image_path(const std::string &name = "card.img") const { return dir.file(name); }

    LogCapture log;
    TempDir dir;
};

} // namespace cardtest
