/*
 * Builds card images, inspects them byte by byte and drives the library for the tests. make_card
 * turns a CardPlan into a Card by partitioning and formatting through the library, while the
 * folder positions in it are worked out here by layout_folders from the partition size. Card's
 * accessors and place_files then reach the image through Image, going round the library, whereas
 * Device, put_file, get_file and list_files go through it. Raw image errors throw; the API helpers
 * return a failure value or record a test failure. DeleteRecorder and LogCapture stay hooked into
 * the library for as long as they live.
 */
#include "card_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace cardtest {

namespace {

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what);
}

// Reads errno, so it has to come straight after the failing call, before another call can change
// it.
[[noreturn]] void fail_errno(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

class Fd {
public:
    // A throw here leaves no finished object, so the destructor runs only for a descriptor that
    // was really opened. O_CLOEXEC keeps the descriptor out of programs started meanwhile, and
    // mode counts only together with O_CREAT.
    Fd(const std::string &path, int flags, mode_t mode = 0644) : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (fd_ < 0)
            fail_errno("open " + path);
    }
    ~Fd() { ::close(fd_); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

uint16_t get16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Least significant byte first, put together byte by byte, so p needs no alignment and the host's
// byte order plays no part. Each byte is widened before the shift, because p[3] << 24 on a plain
// int could run into the sign bit.
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A xorshift generator: each byte depends on the seed and its position but not on size, so a
// shorter pattern is a prefix of a longer one with the same seed. Tests can therefore rebuild the
// expected content from the seed alone.
Bytes pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    // The multiplier is odd, so different seeds start from different states. The added constant
    // moves seed 0 away from state 0, which the shifts below could never leave.
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = uint8_t(x >> 11);
    }
    return out;
}

// ---------------------------------------------------------------- TempDir

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/cardfs-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable, terminated copy rather than the
    // string itself.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        fail_errno("mkdtemp");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload is used because an exception leaving a destructor would end the test
    // program.
    std::filesystem::remove_all(path_, ec);
}

// ---------------------------------------------------------------- Image

Image Image::create(const std::string &path, uint64_t bytes) {
    Fd fd(path, O_RDWR | O_CREAT | O_TRUNC);
    // O_TRUNC has already dropped any old content, so growing the file from zero leaves one hole
    // that reads as zeros and takes up hardly any disk space.
    if (::ftruncate(fd.get(), off_t(bytes)) != 0)
        fail_errno("ftruncate " + path);
    return Image(path);
}

uint64_t Image::size() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        fail_errno("stat " + path_);
    return uint64_t(st.st_size);
}

// Stays well below size() while the image still has holes, so it shows how much has really been
// written.
uint64_t Image::allocated_bytes() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        fail_errno("stat " + path_);
    return uint64_t(st.st_blocks) * 512;
}

Bytes Image::read(uint64_t offset, size_t length) const {
    Fd fd(path_, O_RDONLY);
    Bytes out(length);
    size_t done = 0;
    // pread may deliver less than asked, so the loop continues from where it stopped. Zero means
    // the end of the file and has to fail, or the loop would never finish.
    while (done < length) {
        ssize_t n = ::pread(fd.get(), out.data() + done, length - done, off_t(offset + done));
        if (n < 0)
            fail_errno("pread " + path_);
        if (n == 0)
            fail("read past the end of " + path_);
        done += size_t(n);
    }
    return out;
}

// Writing beyond the end makes the image longer instead of failing, unlike read. The method is
// const because only the file changes, not the path held here.
void Image::write(uint64_t offset, const void *data, size_t length) const {
    Fd fd(path_, O_WRONLY);
    const auto *p = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd.get(), p + done, length - done, off_t(offset + done));
        if (n <= 0)
            fail_errno("pwrite " + path_);
        done += size_t(n);
    }
}

// lba counts from the start of the image, not of the partition; Card::part_offset adds the
// partition's first sector.
Sector Image::sector(uint64_t lba) const {
    Bytes b = read(lba * kSectorBytes, kSectorBytes);
    Sector s;
    std::copy(b.begin(), b.end(), s.begin());
    return s;
}

void Image::put_sector(uint64_t lba, const Sector &s) const {
    write(lba * kSectorBytes, s.data(), s.size());
}

uint32_t Image::u32(uint64_t offset) const {
    return get32(read(offset, 4).data());
}

void Image::put_u32(uint64_t offset, uint32_t v) const {
    uint8_t b[4];
    put32(b, v);
    write(offset, b, 4);
}

void Image::fill(uint64_t offset, size_t length, uint8_t value) const {
    Bytes b(length, value);
    write(offset, b.data(), b.size());
}

// ---------------------------------------------------------------- geometry

Geometry Geometry::of(uint32_t total_sectors) {
    Geometry g;
    g.total_sectors = total_sectors;
    // One table sector holds 128 entries of 4 bytes. With 1048576 sectors this gives 1081056 /
    // 32770 = 32 table sectors.
    g.fat_sectors = uint32_t((total_sectors + 32480u) / 32770u);
    // The data starts after 32 sectors and the table. In the same example (1048576 - 32 - 32) /
    // 256 gives 4095 whole clusters. The subtraction is unsigned, so the partition must be larger
    // than those two areas.
    uint32_t by_data = (total_sectors - 32u - g.fat_sectors) / 256u;
    // Whichever runs out first sets the limit, table entries or data space: min(128 * 32, 4095) =
    // 4095 in the example.
    g.clusters = std::min(128u * g.fat_sectors, by_data);
    return g;
}

std::vector<FolderPlan> card_tool_folders() {
    return {{"DRIVING", 50, 5000, 5}, {"EVENT", 28, 5000, 5}, {"PARKED", 20, 5000, 5}, {"PHOTO", 2, 5000, 5}};
}

Bytes folder_table(const std::vector<FolderPlan> &folders) {
    // Zero-filled with one byte for the count, so the first record starts at offset 1. Records are
    // therefore built in a local variable and copied in with memcpy instead of being written
    // through a misaligned pointer.
    Bytes out(1 + folders.size() * sizeof(stDIR_INFO), 0);
    out[0] = uint8_t(folders.size());
    for (size_t i = 0; i < folders.size(); ++i) {
        stDIR_INFO rec;
        std::memset(&rec, 0, sizeof rec);
        // Copies at most one byte less than the field holds; together with the memset this keeps
        // the name terminated, and a longer name is cut.
        std::strncpy(rec.name, folders[i].name.c_str(), sizeof rec.name - 1);
        rec.space = folders[i].percent;
        rec.max_files = folders[i].max_files;
        rec.type = folders[i].type;
        std::memcpy(out.data() + 1 + i * sizeof rec, &rec, sizeof rec);
    }
    return out;
}

// Places the folders one after another, each with its entry area first and its content area behind
// it. With 4095 clusters and shares of 60 and 40 percent, the first folder gets 60 * 4094 / 100 =
// 2456 clusters from cluster 3, the second the remaining 1638 from cluster 2459. A folder must get
// more clusters than its entry area takes, since fc_clusters is an unsigned difference.
std::vector<FolderLayout> layout_folders(const Geometry &geo, const std::vector<FolderPlan> &folders) {
    std::vector<FolderLayout> out;
    // Data clusters are numbered from 2, but the folders start at 3. Cluster 2 belongs to none of
    // them, hence one cluster less to share out.
    uint32_t left = geo.clusters - 1;
    uint32_t next = 3;
    for (size_t i = 0; i < folders.size(); ++i) {
        FolderLayout f;
        f.name = folders[i].name;
        f.type = folders[i].type;
        f.max_files = folders[i].max_files;
        f.start_cluster = next;
        // The last folder takes what is left, whatever its percentage says, so the clusters lost
        // by rounding down are not left unused.
        if (i + 1 < folders.size())
            f.clusters = uint32_t(folders[i].percent * uint64_t(geo.clusters - 1) / 100);
        else
            f.clusters = left;
        left -= f.clusters;
        next += f.clusters;
        // Four entries of 128 bytes fit a sector, and the area is rounded up to whole clusters.
        // 5000 files need 1250 sectors, so 5 clusters, which makes a ring of 5120 slots, more than
        // max_files.
        uint32_t entry_sectors = (f.max_files + 3) / 4;
        f.fe_clusters = (entry_sectors + 255) / 256;
        f.slots = f.fe_clusters * 256 * 4;
        f.fc_start = f.start_cluster + f.fe_clusters;
        f.fc_clusters = f.clusters - f.fe_clusters;
        out.push_back(f);
    }
    return out;
}

// ---------------------------------------------------------------- Card

const FolderLayout &Card::folder(const std::string &name) const {
    for (const auto &f : folders)
        if (f.name == name)
            return f;
    fail("no folder " + name + " on the test card");
}

// Cluster 2 is the first one behind the table, hence the subtraction; clusters 0 and 1 have no
// place in the data area and must not be passed.
uint64_t Card::cluster_offset(uint32_t cluster) const {
    return part_offset(32 + uint64_t(geo.fat_sectors) + uint64_t(cluster - 2) * kSectorsPerCluster);
}

// Slots lie without gaps, four to a sector: slot 6 is in the second sector of the entry area, at
// byte 256.
uint64_t Card::slot_offset(const FolderLayout &f, uint32_t slot) const {
    uint64_t rel = 32 + uint64_t(geo.fat_sectors) + uint64_t(f.start_cluster - 2) * kSectorsPerCluster + slot / 4;
    return part_offset(rel) + (slot % 4) * 128;
}

Entry Card::read_entry(const FolderLayout &f, uint32_t slot) const {
    Bytes b = image().read(slot_offset(f, slot), 128);
    Entry e;
    std::copy(b.begin(), b.end(), e.begin());
    return e;
}

uint32_t Card::fat(uint32_t cluster) const {
    return image().u32(fat_offset(cluster));
}

void Card::set_fat(uint32_t cluster, uint32_t value) const {
    image().put_u32(fat_offset(cluster), value);
}

// The result holds first even when its table entry is free. Following stops at a value below 2 or
// above 0x0FFFFFEF, which covers kEoc, and the length limit ends a chain that loops back on
// itself.
std::vector<uint32_t> Card::chain(uint32_t first) const {
    std::vector<uint32_t> out{first};
    uint32_t c = first;
    while (out.size() <= 4096) {
        // Only the low 28 bits of a table entry hold the cluster number, so the top four are
        // masked off.
        uint32_t next = fat(c) & 0x0FFFFFFF;
        if (next < 2 || next > 0x0FFFFFEF)
            break;
        out.push_back(next);
        c = next;
    }
    return out;
}

// Reads whole clusters except for the last piece: 300000 bytes come as 131072, 131072 and 37856.
// If the chain ends early the result is shorter than size, so compare lengths as well as content.
Bytes Card::file_bytes(uint32_t first, uint32_t size) const {
    Bytes out;
    out.reserve(size);
    for (uint32_t c : chain(first)) {
        if (out.size() >= size)
            break;
        size_t n = std::min<size_t>(kClusterBytes, size - out.size());
        Bytes part = image().read(cluster_offset(c), n);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Card partition_card(const std::string &path, const CardPlan &plan) {
    Image img = plan.create_image ? Image::create(path, plan.disk_bytes) : Image(path);
    stDEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int r = CL_Marl_Get_Master_Device_Info(path.c_str(), &info);
    if (r != 0)
        fail("CL_Marl_Get_Master_Device_Info returned " + std::to_string(r));
    uint32_t sectors = info.sectors;
    r = CL_Marl_Delete_Partition(path.c_str(), 7);
    if (r != 0)
        fail("CL_Marl_Delete_Partition(7) returned " + std::to_string(r));
    int slot = -1, count = -1;
    r = CL_Marl_Create_Partition(path.c_str(), 1, plan.fat_mib, &slot, &count);
    if (r != 0)
        fail("CL_Marl_Create_Partition(1) returned " + std::to_string(r));
    uint64_t kib = sectors / 2;
    // The unsigned subtraction needs a device larger than the FAT32 part. 1048576 sectors are
    // 524288 KiB; less 8 MiB this leaves 516096 KiB, or 504 MiB.
    uint64_t card_mib = plan.card_mib ? plan.card_mib : (kib - plan.fat_mib * 1024) / 1024;
    r = CL_Marl_Create_Partition(path.c_str(), 2, card_mib, &slot, &count);
    if (r != 0)
        fail("CL_Marl_Create_Partition(2) returned " + std::to_string(r));

    // The partition entries have to be read after both Create calls, because the position and size
    // used from here on are those the library wrote, not the MiB asked for.
    Sector mbr = img.sector(0);
    Card card;
    card.path = path;
    // Entries are 16 bytes long and the first one starts at byte 446, that is 430 + 16 * 1. Offset
    // 8 in it holds the first sector, offset 12 the sector count.
    card.first_sector = get32(&mbr[430 + 8]);
    card.geo = Geometry::of(get32(&mbr[430 + 12]));
    card.folder_plans = plan.folders;
    card.folders = layout_folders(card.geo, plan.folders);
    return card;
}

// Needs a card already partitioned by partition_card. It passes the same folder plans that
// layout_folders used, so the computed positions can be compared with what the library formats.
void format_card(const Card &card) {
    Bytes table = folder_table(card.folder_plans);
    int r = CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data());
    if (r != 0)
        fail("CL_Marl_Format returned " + std::to_string(r));
}

Card make_card(const std::string &path, const CardPlan &plan) {
    Card card = partition_card(path, plan);
    format_card(card);
    return card;
}

CardPlan data_card() {
    CardPlan s;
    s.disk_bytes = 512 * kMiB;
    s.fat_mib = 8;
    s.folders = {{"DATA", 60, 1024, 5}, {"PHOTO", 40, 1024, 5}};
    return s;
}

// ---------------------------------------------------------------- entries

namespace {

uint8_t upper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : c;
}

// The FAT checksum: rotate the 8-bit sum right by one, then add the next byte, dropping the carry.
// Each long-name slot repeats it to show which short entry it belongs to.
uint8_t short_checksum(const uint8_t *name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

// Byte offset inside a long-name slot of its character position p (0..12).
size_t lfn_char_offset(int p) {
    // Characters take two bytes and skip the fields between them: positions 0 to 4 lie at bytes 1
    // to 10, positions 5 to 10 at 14 to 25, and 11 and 12 at 28 to 31.
    if (p < 5)
        return size_t(1 + 2 * p);
    if (p < 11)
        return size_t(14 + 2 * (p - 5));
    return size_t(28 + 2 * (p - 11));
}

} // namespace

// Four 32-byte records: the short entry at 96 and the long-name slots before it, the first part of
// the name at 64, then 32, then 0. For "only_on_card_a.bin" the slot at 64 holds "only_on_card_",
// the one at 32 "a.bin" and the short name is ONLY_O~1BIN. The name needs at least six characters,
// and only 39 fit the three slots.
Entry encode_entry(const std::string &name, uint32_t first_cluster, uint32_t size) {
    Entry e{};
    uint8_t *s = e.data() + 96;
    for (int i = 0; i < 6; ++i)
        s[i] = upper(uint8_t(name[size_t(i)]));
    s[6] = '~';
    s[7] = '1';
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        s[8] = s[9] = s[10] = ' ';
    } else {
        // An extension shorter than three characters is filled with zero bytes, while a name
        // without a dot gets spaces.
        for (size_t i = 0; i < 3; ++i)
            s[8 + i] = dot + 1 + i < name.size() ? upper(uint8_t(name[dot + 1 + i])) : 0;
    }
    s[11] = 0x20;
    put16(s + 20, uint16_t(first_cluster >> 16));
    put16(s + 26, uint16_t(first_cluster));
    put32(s + 28, size);

    // Taken only after all eleven short-name bytes are set, since it covers every one of them.
    const uint8_t sum = short_checksum(s);
    const size_t len = name.size();
    const int n = int((len + 12) / 13);
    for (int k = 1; k <= 3; ++k) {
        uint8_t *slot = e.data() + 64 - 32 * (k - 1);
        if (k > n) {
            // A slot the name does not need is a copy of the short entry marked 0xE5, so it
            // carries attribute 0x20 and not 0x0F. decode_entry and entry_diff both depend on
            // this.
            std::memcpy(slot, s, 32);
            slot[0] = 0xE5;
            continue;
        }
        // The sequence number, with 0x40 on the slot holding the end of the name: 18 characters
        // need two slots, numbered 1 and 0x42.
        slot[0] = uint8_t(k | (k == n ? 0x40 : 0));
        slot[11] = 0x0F;
        slot[12] = 0;
        slot[13] = sum;
        for (int p = 0; p < 13; ++p) {
            size_t i = size_t((k - 1) * 13 + p);
            uint16_t v;
            // Bytes from 0x80 up are sign-extended, so 0xE9 is stored as 0xFFE9. Behind the name
            // come one zero and then 0xFFFF; a name that fills its slots exactly, such as one of
            // 26 characters, has no zero at all.
            if (i < len)
                v = uint16_t(int16_t(int8_t(name[i])));
            else if (i == len)
                v = 0;
            else
                v = 0xFFFF;
            put16(slot + lfn_char_offset(p), v);
        }
    }
    return e;
}

std::string entry_diff(const Entry &actual, const Entry &expected) {
    std::array<bool, 128> ignore{};
    for (size_t b = 0; b < 128; b += 32) {
        // Looks at the expected entry, so a wrong attribute in the actual one cannot hide other
        // differences. Unused slots that copy the short entry have their times skipped too.
        if (expected[b + 11] != 0x20)
            continue; // a long-name slot: no times in it
        for (size_t o : {14, 15, 16, 17, 18, 19, 22, 23, 24, 25})
            ignore[b + o] = true;
    }
    std::ostringstream out;
    int shown = 0;
    for (size_t i = 0; i < 128; ++i) {
        if (ignore[i] || actual[i] == expected[i])
            continue;
        // Counts every difference but prints only the first 24, and the total is added when there
        // are more.
        if (shown++ < 24) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "[%zu] 0x%02x, want 0x%02x; ", i, actual[i], expected[i]);
            out << buf;
        }
    }
    if (shown > 24)
        out << "(" << shown << " bytes differ)";
    return out.str();
}

std::optional<DecodedEntry> decode_entry(const Entry &e) {
    if (e[96] == 0x00 || e[96] == 0xE5)
        return std::nullopt;
    DecodedEntry d;
    d.first_cluster = (uint32_t(get16(&e[96 + 20])) << 16) | get16(&e[96 + 26]);
    d.size = get32(&e[96 + 28]);
    for (int off = 64; off >= 0; off -= 32) {
        const uint8_t *slot = e.data() + off;
        // An unused slot ends the name. A name of 13 or 26 characters has no zero to stop at, so
        // without this the copied short entry would be read as more characters.
        if (slot[0] == 0xE5)
            break;
        for (int p = 0; p < 13; ++p) {
            // Takes the low byte only, which undoes the sign extension of encode_entry.
            uint8_t c = slot[lfn_char_offset(p)];
            if (c == 0)
                return d;
            d.name.push_back(char(c));
        }
    }
    return d;
}

uint16_t fat_date(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    // Years since 1980 from bit 9, the month from bit 5, the day below. tm_year 124, March, the
    // 15th gives (44 << 9) | (3 << 5) | 15 = 0x586F.
    return uint16_t(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// ---------------------------------------------------------------- placed files

namespace {

uint32_t placed_first_cluster(const FolderLayout &folder, const PlacedFile &file) {
    // The remainder wraps a slot number beyond the content area back to its start. Files of
    // several clusters in neighbouring slots would overlap this way and need an explicit
    // first_cluster.
    return file.first_cluster ? file.first_cluster : folder.fc_start + file.slot % folder.fc_clusters;
}

} // namespace

// Reads the whole entry area and table, changes both in memory and writes them back at the end. A
// failed check thus leaves the image as it was, but anything else written to these areas in
// between is lost.
void place_files(const Card &card, const FolderLayout &folder, const std::vector<PlacedFile> &files) {
    Image img = card.image();
    const uint64_t area_at = card.cluster_offset(folder.start_cluster);
    Bytes area = img.read(area_at, size_t(folder.fe_clusters) * kClusterBytes);
    const uint64_t fat_at = card.part_offset(32);
    Bytes fat = img.read(fat_at, size_t(card.geo.fat_sectors) * kSectorBytes);

    for (const auto &f : files) {
        if (f.slot >= folder.slots)
            fail("slot " + std::to_string(f.slot) + " is outside the ring of " + folder.name);
        const uint32_t first = placed_first_cluster(folder, f);
        Entry e = encode_entry(f.name, first, f.size);
        if (f.deleted_mark)
            e[96] = 0xE5;
        std::copy(e.begin(), e.end(), area.begin() + long(size_t(f.slot) * 128));
        if (f.deleted_mark)
            continue;
        for (uint32_t k = 0; k < f.clusters; ++k) {
            const uint32_t c = first + k;
            // Cluster numbers can reach geo.clusters + 1, while the table has 128 entries per
            // sector, so the last clusters may lie beyond it; put32 would then write outside the
            // buffer.
            if (size_t(c) * 4 + 4 > fat.size())
                fail("cluster " + std::to_string(c) + " has no allocation entry");
            // Three clusters from 10 give 10 -> 11, 11 -> 12 and 12 -> kEoc. With clusters 0 the
            // table is left alone.
            put32(&fat[size_t(c) * 4], k + 1 < f.clusters ? c + 1 : kEoc);
        }
    }
    img.write(area_at, area.data(), area.size());
    img.write(fat_at, fat.data(), fat.size());
}

// ---------------------------------------------------------------- delete callback

namespace {
// Shared by all recorders, because the callback gets no context pointer that could lead to an
// object. The mutex lets the callback come from another thread.
std::mutex g_deleted_mutex;
std::vector<DeletedFile> g_deleted;
} // namespace

DeleteRecorder::DeleteRecorder() {
    // Records outlive the recorder that made them, so they are dropped before the new one
    // registers.
    clear();
    CL_Marl_File_Delete_Callback_Register(&DeleteRecorder::callback);
}

DeleteRecorder::~DeleteRecorder() {
    CL_Marl_File_Delete_Callback_Register(nullptr);
}

void DeleteRecorder::callback(int fd, int path_len, const char *path) {
    std::lock_guard<std::mutex> lock(g_deleted_mutex);
    g_deleted.push_back(DeletedFile{fd, path_len, path ? path : "(null)"});
}

std::vector<DeletedFile> DeleteRecorder::calls() const {
    std::lock_guard<std::mutex> lock(g_deleted_mutex);
    return g_deleted;
}

std::vector<std::string> DeleteRecorder::paths() const {
    std::vector<std::string> out;
    // Loops over the copy made by calls(), so the lock is not held here.
    for (const auto &d : calls())
        out.push_back(d.path);
    return out;
}

void DeleteRecorder::clear() {
    std::lock_guard<std::mutex> lock(g_deleted_mutex);
    g_deleted.clear();
}

// ---------------------------------------------------------------- log

LogCapture::LogCapture() {
    jekt_set_log_handler(&LogCapture::sink, this);
}

LogCapture::~LogCapture() {
    // Unhooks in the destructor body, while mutex_ and lines_ still exist; a line arriving later
    // would reach a dead object.
    jekt_set_log_handler(nullptr, nullptr);
}

void LogCapture::sink(const char *line, void *context) {
    auto *self = static_cast<LogCapture *>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(line ? line : "");
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool LogCapture::has(const std::string &line) const {
    // Takes no lock itself: count does, and locking a std::mutex twice in one thread is not
    // allowed.
    return count(line) > 0;
}

size_t LogCapture::count(const std::string &line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(std::count(lines_.begin(), lines_.end(), line));
}

std::vector<std::string> LogCapture::starting_with(const std::string &prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto &l : lines_)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

std::string LogCapture::dump() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out = "captured log:\n";
    // Keeps the newest 60 lines: with 75 captured, from is 15 and the first 15 are only counted.
    size_t from = lines_.size() > 60 ? lines_.size() - 60 : 0;
    if (from)
        out += "  ... (" + std::to_string(from) + " earlier lines)\n";
    for (size_t i = from; i < lines_.size(); ++i)
        out += "  " + lines_[i] + (lines_[i].empty() || lines_[i].back() != '\n' ? "\n" : "");
    return out;
}

// ---------------------------------------------------------------- Device

Device::~Device() {
    if (open_)
        CL_Marl_Device_Close(&desc_);
}

int Device::open(int flags) {
    int r = CL_Marl_Device_Open(name_.c_str(), name_.c_str(), flags, &desc_);
    open_ = (r == 0);
    return r;
}

int Device::close() {
    // Cleared before the call, so the destructor does not close a second time even if this close
    // fails.
    open_ = false;
    return CL_Marl_Device_Close(&desc_);
}

// ---------------------------------------------------------------- API helpers

std::string info_name(const stFILE_INFO &i) {
    // strnlen stops at the field's size, so a name that fills the field without a terminator is
    // still read correctly.
    return std::string(i.name, strnlen(i.name, sizeof i.name));
}

int32_t info_fd(const stFILE_INFO &i) {
    return i.fd;
}

uint32_t info_size(const stFILE_INFO &i) {
    return i.size;
}

// Asks for page after page until one comes back empty. On an error it records a test failure and
// returns what it has so far, so callers get a list either way.
std::vector<stFILE_INFO> list_files(stDEV_DESC *dev, const std::string &folder, int order) {
    constexpr uint32_t kPage = 30;
    std::vector<stFILE_INFO> out;
    uint32_t start = 1;
    Bytes buf(4 + kPage * sizeof(stFILE_INFO));
    for (;;) {
        std::fill(buf.begin(), buf.end(), 0);
        // The buffer starts with the page size, followed by the records from byte 4. It is set
        // again for each page because the fill has just cleared it.
        put32(buf.data(), kPage);
        // start is passed by address and never changed here, so the call has to advance it; the
        // limit of 100000 files ends the loop if it does not.
        int n = CL_Marl_Get_FileList(dev, folder.c_str(), &start, buf.data(), order);
        if (n < 0) {
            ADD_FAILURE() << "CL_Marl_Get_FileList(" << folder << ") returned " << n;
            break;
        }
        if (n == 0)
            break;
        // Checked before copying, since more records than asked for would be read from beyond the
        // buffer.
        if (uint32_t(n) > kPage) {
            ADD_FAILURE() << "CL_Marl_Get_FileList returned " << n << " for a page of " << kPage;
            break;
        }
        for (int i = 0; i < n; ++i) {
            stFILE_INFO fi;
            std::memcpy(&fi, buf.data() + 4 + size_t(i) * sizeof fi, sizeof fi);
            out.push_back(fi);
        }
        if (out.size() > 100000) {
            ADD_FAILURE() << "file list of " << folder << " does not end";
            break;
        }
    }
    return out;
}

std::vector<std::string> list_names(stDEV_DESC *dev, const std::string &folder, int order) {
    std::vector<std::string> out;
    for (const auto &fi : list_files(dev, folder, order))
        out.push_back(info_name(fi));
    return out;
}

// Empty data skips the write, so the file is only created and closed. The returned fd is already
// closed: it identifies the file but can no longer be used for I/O.
int put_file(stDEV_DESC *dev, const std::string &folder, const std::string &name, const Bytes &data) {
    std::string path = "/" + folder + "/" + name;
    int fd = CL_Marl_File_Open(dev, path.c_str(), "w", 0, 0, 0);
    if (fd == -1)
        return -1;
    if (!data.empty() && CL_Marl_File_Write(dev, data.data(), int(data.size()), fd) != int(data.size())) {
        CL_Marl_File_Close(dev, fd);
        return -1;
    }
    if (CL_Marl_File_Close(dev, fd) != 0)
        return -1;
    return fd;
}

// An empty file gives an empty vector, not nullopt. A read that returns fewer bytes than the
// reported size counts as a failure, and the handle is closed in either case.
std::optional<Bytes> get_file(stDEV_DESC *dev, const std::string &folder, const std::string &name) {
    std::string path = "/" + folder + "/" + name;
    int fd = CL_Marl_File_Open(dev, path.c_str(), "r", 0, 0, 0);
    if (fd == -1)
        return std::nullopt;
    stFILE_INFO fi;
    std::memset(&fi, 0, sizeof fi);
    std::optional<Bytes> out;
    if (CL_Marl_Get_FileInfo(dev, fd, &fi) == 0) {
        Bytes data(info_size(fi));
        int n = data.empty() ? 0 : CL_Marl_File_Read(dev, data.data(), int(data.size()), fd);
        if (n == int(data.size()))
            out = std::move(data);
    }
    CL_Marl_File_Close(dev, fd);
    return out;
}

SpaceInfo dir_info(stDEV_DESC *dev, const std::string &folder) {
    SpaceInfo s;
    std::memset(&s.info, 0, sizeof s.info);
    s.result = CL_Marl_Get_Dir_Info(dev, folder.c_str(), &s.info, &s.total, &s.free);
    return s;
}

// ---------------------------------------------------------------- fixture

void CardFsTest::SetUp() {
    ASSERT_EQ(CL_Marl_Start(), 0);
}

void CardFsTest::TearDown() {
    // Runs after the test body, so a Device local to it has already been closed. The log and dir
    // members still exist and capture what the library reports while stopping.
    CL_Marl_Stop();
}

void CardFsTest::fresh_session() {
    CL_Marl_Stop();
    CL_Marl_Start();
}

} // namespace cardtest
