/*
 * Checks a card's file system by reading alone and collects what is wrong in a Report. The Checker
 * first loads the partition slot, the allocation table and the folder table; a failure there marks
 * the report unreadable and ends the check. Then it goes through the folders, decoding the file
 * entries and following each file's cluster chain. All chains share one owner number per cluster,
 * which exposes loops and shared clusters. Once every folder is done, clusters in use without an
 * owner are reported as leaks. The path version supplies the sector reader for a block device or
 * an image file.
 */
#include "card_check.h"

#include "card_name.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jekt::check {

// Looks at the findings alone; a card that could not be read is told by unreadable and error.
std::string Report::summary() const {
    if (findings.empty())
        return "clean";
    std::string text = std::to_string(findings.size());
    text += findings.size() == 1 ? " finding" : " findings";
    return text;
}

namespace {

// Bytes in a cluster: 256 sectors of 512.
constexpr uint32_t kCluster = 131072;
constexpr uint32_t kMaxChain = 2048;
// Table values from here up to 0x0FFFFFFF, the largest left after masking, all end a chain.
constexpr uint32_t kEoc = 0x0FFFFFF8;
// Owner numbers below zero are not files; files count from 1, so 0 stands for nobody's number.
constexpr int32_t kNobody = -1;
constexpr int32_t kSystem = -2; // root directory and file-entry areas

// Names come from the card: bytes a terminal would act on are shown escaped.
std::string printable(const std::string &name) {
    std::string out;
    for (unsigned char c : name) {
        // The backslash is escaped as well, so that a name holding the text \x1b cannot be taken
        // for one holding the byte 0x1B.
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out.push_back(char(c));
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out;
}

uint32_t le32(const uint8_t *p) {
    // Put together byte by byte, which needs no alignment and no particular byte order of the
    // host. The top byte is widened first, as shifting it as an int could reach the sign bit.
    return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

// first counts sectors from the start of the disk, data from the start of the volume. clusters is
// a count, while cluster numbers begin at 2, so the last valid number is clusters + 1.
struct Volume {
    uint64_t first = 0;
    uint32_t sectors = 0, fat = 0, clusters = 0, data = 0;
    std::vector<uint32_t> table; // entry per cluster (low 28 bits); beyond the table: EOC
    // Cluster 2 is the first in the data area. With first = 2048 and data = 33, cluster 3 begins
    // at 2048 + 33 + 256 = 2337.
    uint64_t cluster_sector(uint32_t c) const { return first + data + uint64_t(c - 2) * 256; }
};

// A folder is one run of clusters: the first fe_clusters hold the file entries, the fc_clusters
// from fc_start on hold the files' contents.
struct Folder {
    std::string name;
    uint32_t start = 0, clusters = 0, max_files = 0;
    uint32_t fe_clusters = 0, slots = 0, fc_start = 0, fc_clusters = 0;
};

struct Entry {
    uint32_t slot = 0;
    std::string name;
    uint32_t first = 0, size = 0;
};

// Good for one run, which moves the report out. fail() is for what makes the rest meaningless,
// find() for damage after which the check goes on.
class Checker {
public:
    Checker(const SectorReader &read, uint64_t disk_sectors) : read_(read), disk_sectors_(disk_sectors) {}

    Report run() {
        if (load_volume() && load_folders()) {
            // Sized for cluster numbers 0 to clusters + 1, so that a cluster number is its own
            // index.
            owner_.assign(v_.clusters + 2, kNobody);
            owner_[2] = kSystem;
            // The last clusters of a volume with N = 128 x F have no table
            // entry: in use for good, never allocated, owned by nobody.
            for (uint32_t c = 0; c < v_.clusters + 2; ++c)
                if (c / 128 >= v_.fat)
                    owner_[c] = kSystem;
            // Ownership builds up over the folders, so a cluster claimed twice is reported at the
            // file that comes second.
            for (size_t i = 0; i < folders_.size(); ++i)
                check_folder(int32_t(i));
            // Must come last: before every chain has been walked, clusters of good files would
            // still look unowned.
            check_leaks();
        }
        return std::move(r_);
    }

private:
    // Returns false so that a loader can stop and report in one statement.
    bool fail(const std::string &why) {
        r_.unreadable = true;
        r_.error = why;
        return false;
    }
    void find(const std::string &line) { r_.findings.push_back(line); }

    bool load_volume() {
        uint8_t s[512];
        if (!read_(0, 1, s))
            return fail("cannot read sector 0");
        // The slot is laid out like an MBR partition entry: type at byte 4, first sector at 8,
        // length in sectors at 12.
        const uint8_t *slot = s + 430;
        if (s[510] != 0x55 || s[511] != 0xAA || slot[4] != 0x52)
            return fail("no card file system partition (type 0x52 at byte 430)");
        v_.first = le32(slot + 8);
        v_.sectors = le32(slot + 12);
        // Added in 64 bits so that a large sector count cannot wrap. 3,000,000 sectors give
        // 3,032,480 / 32770 = 92 table sectors, data at 124 and room for 11,718 clusters, below
        // the 128 x 92 = 11,776 the table could describe.
        v_.fat = uint32_t((uint64_t(v_.sectors) + 32480) / 32770);
        v_.data = 32 + v_.fat;
        uint64_t bound = v_.sectors > v_.data ? (v_.sectors - v_.data) / 256 : 0;
        v_.clusters = uint32_t(std::min<uint64_t>(bound, uint64_t(128) * v_.fat));
        // Cut short, the tables may still be whole: the files inside are checked.
        if (v_.first == 0 || v_.clusters < 2 || v_.first + v_.data + 256 > disk_sectors_)
            return fail("the card file system partition does not fit the disk");
        // The test above made sure that the tables and cluster 2 lie on the disk, so a missing
        // tail is only a finding.
        if (v_.first + v_.sectors > disk_sectors_)
            find("the disk ends " + std::to_string(v_.first + v_.sectors - disk_sectors_) +
                 " sectors before the card file system partition does");
        // Comes before the table is read, because the table's length was worked out from the slot
        // and not read from the volume.
        if (!check_boot_sector())
            return false;
        std::vector<uint8_t> raw(size_t(v_.fat) * 512);
        if (!read_(v_.first + 32, v_.fat, raw.data()))
            return fail("cannot read the allocation table");
        // Numbers without an entry keep the end mark. With one table sector and 128 clusters the
        // numbers run to 129, but the sector holds entries 0 to 127.
        v_.table.assign(v_.clusters + 2, kEoc);
        for (uint32_t c = 0; c < v_.clusters + 2 && c / 128 < v_.fat; ++c)
            v_.table[c] = le32(&raw[size_t(c) * 4]) & 0x0FFFFFFF;
        // Entries 0 and 1 are marks, 2 the root directory's chain.
        if (v_.table[0] < kEoc || v_.table[1] < kEoc || v_.table[2] < kEoc)
            find("the allocation table's first entries (clusters 0 to 2) are damaged");
        return true;
    }

    // The volume's own sizes, where it has a boot sector, against the slot's.
    bool check_boot_sector() {
        uint8_t b[512];
        if (!read_(v_.first, 1, b))
            return fail("cannot read the boot sector of the card file system");
        if (b[0] != 0xEB || b[2] != 0x90 || b[510] != 0x55 || b[511] != 0xAA)
            return true; // never formatted: the folder table tells
        // Bytes 32 and 36 hold the total sectors and the table's sectors, as in a FAT32 boot
        // sector. The second is compared with the value computed in load_volume().
        const uint32_t sectors = le32(b + 32), fat = le32(b + 36);
        if (sectors == v_.sectors && fat == v_.fat)
            return true;
        return fail("the partition table gives the card file system " + std::to_string(v_.sectors) +
                    " sectors, its boot sector " + std::to_string(sectors) +
                    " (allocation table: " + std::to_string(v_.fat) + " sectors, the boot sector says " +
                    std::to_string(fat) + "); the two layouts disagree");
    }

    bool load_folders() {
        uint8_t info[512], root[512];
        // The folder table gives the sizes and file limits, the root directory the names and start
        // clusters; entry i of one belongs to entry i of the other.
        if (!read_(v_.first + 1, 1, info) || !read_(v_.cluster_sector(2), 1, root))
            return fail("cannot read the folder table or the root directory");
        uint32_t n = le32(info + 4);
        if (le32(info) != 0x41615252)
            return fail("the folder table (sector 1 of the card file system) is damaged or was never written");
        // The limit also keeps the reads below inside their sectors: nine folders use 80 bytes of
        // info and 288 of root.
        if (n == 0 || n > 9)
            return fail("the folder table holds " + std::to_string(n) + " folders (1 to 9 are possible)");
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *e = root + 32 * i;
            if (e[0] == 0)
                return fail("the folder table names " + std::to_string(n) + " folders, the root directory only " +
                            std::to_string(i));
            Folder f;
            size_t len = 0;
            while (len < 8 && e[len] != ' ' && e[len] != 0)
                ++len;
            f.name.assign(reinterpret_cast<const char *>(e), len);
            // The start cluster is split as in a FAT directory entry, high half at byte 20 and low
            // half at 26: 1 and 2 give 65,538.
            f.start = uint32_t(le16(e + 20)) << 16 | le16(e + 26);
            f.clusters = le32(info + 8 + 4 * i);
            // The file limits follow the array of cluster counts: with three folders the counts
            // lie at 8, 12 and 16, the limits at 20, 24 and 28.
            f.max_files = le32(info + 8 + 4 * n + 4 * i);
            // An entry takes 128 bytes, four to a sector and 1024 to a cluster, and both divisions
            // round up. 1,500 files need 375 sectors, so 2 clusters with 2,048 slots.
            f.fe_clusters = ((f.max_files + 3) / 4 + 255) / 256;
            f.slots = f.fe_clusters * 1024;
            f.fc_start = f.start + f.fe_clusters;
            // Zero instead of a wrapped difference when the entries leave no room; the test below
            // refuses such a folder.
            f.fc_clusters = f.clusters > f.fe_clusters ? f.clusters - f.fe_clusters : 0;
            // Start 3 is the lowest possible, as cluster 2 is the root directory. The end is added
            // in 64 bits so that it cannot wrap. Later code indexes table and owner_ with the
            // folder's clusters and relies on this test.
            if (e[11] == 0x0F || f.start < 3 || uint64_t(f.start) + f.clusters > uint64_t(v_.clusters) + 2 ||
                f.fc_clusters == 0 || f.max_files == 0)
                return fail("folder " + printable(f.name) + " does not fit the volume");
            for (const Folder &other : folders_) {
                if (other.name == f.name)
                    find("folder name " + printable(f.name) + " appears more than once");
                // The common part of two half-open ranges. A folder of 10 clusters from 3 and one
                // of 5 from 10 give from = 10 and to = 13, reported as 10 to 12.
                const uint32_t from = std::max(other.start, f.start);
                const uint32_t to = std::min(other.start + other.clusters, f.start + f.clusters);
                if (from < to)
                    find("folders " + printable(other.name) + " and " + printable(f.name) + " overlap at clusters " +
                         std::to_string(from) + " to " + std::to_string(to - 1));
            }
            if (std::string why = name_fault(f.name); !why.empty())
                find("folder name " + printable(f.name) + " " + why);
            folders_.push_back(f);
        }
        return true;
    }

    void check_entry_area_chain(const Folder &f) {
        for (uint32_t k = 0; k < f.fe_clusters; ++k) {
            // The area is one unbroken run, so each cluster must point to the next and the last
            // must end the chain: for two clusters from 3, entry 3 holds 4 and entry 4 an end
            // mark.
            uint32_t c = f.start + k, want = k + 1 == f.fe_clusters ? kEoc : c + 1;
            // Claimed even if the chain is broken, so that a file chain walked later, in an
            // overlapping folder, is caught when it runs into the area.
            owner_[c] = kSystem;
            uint32_t got = v_.table[c];
            if (got != want && !(want == kEoc && got >= kEoc))
                find(printable(f.name) + ": file-entry area chain broken at cluster " + std::to_string(c));
        }
    }

    static bool decode(const uint8_t *e, Entry *out) {
        // A slot is four pieces of 32 bytes: three with parts of the name, then at 96 the one with
        // attribute, first cluster and size.
        const uint8_t *s = e + 96;
        if (s[11] != 0x20)
            return false;
        out->first = uint32_t(le16(s + 20)) << 16 | le16(s + 26);
        out->size = le32(s + 28);
        // Offsets of the low bytes of the 13 two-byte characters in a FAT long-name piece; the
        // high bytes are not looked at.
        static const int pos[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        // The name starts in the piece next to the short entry and goes on backwards. A name of 20
        // characters takes 13 from offset 64 and 7 from 32, where the zero ends it.
        for (int off = 64; off >= 0; off -= 32) {
            if (e[off] == 0xE5)
                break;
            int j = 0;
            for (; j < 13 && e[off + pos[j]] != 0; ++j)
                out->name.push_back(char(e[off + pos[j]]));
            if (j < 13)
                break;
        }
        // False makes check_folder() report the slot as one that cannot be decoded.
        return out->name.size() >= kMinNameLength && out->name.size() <= kMaxNameLength;
    }

    // The ring: a run of valid slots, possibly wrapping through slot 0.
    static void ring_of(const std::vector<bool> &valid, int32_t *head, int32_t *tail) {
        const int32_t n = int32_t(valid.size());
        *head = *tail = -1;
        int32_t first = -1, last = -1;
        for (int32_t k = 0; k < n; ++k)
            if (valid[size_t(k)])
                last = k, first = first < 0 ? k : first;
        if (first < 0)
            return;
        // With slot 0 free the run cannot wrap, so the first and last valid slots are its ends.
        if (!valid[0]) {
            *head = first, *tail = last;
            return;
        }
        // With slot 0 in use the tail ends the run that starts there, and the head is the first
        // valid slot after the gap. Of 8 slots with 0, 1, 6 and 7 valid, the tail is 1 and the
        // head 6; without valid slots after the gap the head stays 0.
        int32_t gap = 0;
        while (gap < n && valid[size_t(gap)])
            ++gap;
        *tail = gap - 1, *head = 0;
        for (int32_t k = gap; k < n; ++k)
            if (valid[size_t(k)]) {
                *head = k;
                break;
            }
    }

    void check_folder(int32_t index) {
        const Folder &f = folders_[size_t(index)];
        FolderSummary sum;
        sum.name = printable(f.name);
        sum.content_clusters = f.fc_clusters;
        // Marks the entry area before the files of this folder claim their clusters.
        check_entry_area_chain(f);
        std::vector<uint8_t> area(size_t(f.fe_clusters) * kCluster);
        if (!read_(v_.cluster_sector(f.start), f.fe_clusters * 256, area.data())) {
            find(printable(f.name) + ": cannot read the file entries");
            r_.folders.push_back(sum);
            return;
        }
        std::vector<bool> valid(f.slots);
        for (uint32_t k = 0; k < f.slots; ++k) {
            // The first byte of the short entry, where FAT puts 0 for a slot never used and 0xE5
            // for a deleted one.
            uint8_t b = area[size_t(k) * 128 + 96];
            valid[k] = b != 0 && b != 0xE5;
        }
        int32_t head, tail;
        ring_of(valid, &head, &tail);
        check_ring(f, valid, head, tail);
        std::set<std::string> names;
        // Goes by slot number and not along the ring, so that entries are checked even when the
        // ring is damaged.
        for (uint32_t k = 0; k < f.slots; ++k) {
            if (!valid[k])
                continue;
            Entry e;
            e.slot = k;
            if (!decode(&area[size_t(k) * 128], &e)) {
                find(printable(f.name) + ": slot " + std::to_string(k) + " holds an entry that cannot be decoded");
                continue;
            }
            ++sum.files;
            const std::string path = "/" + printable(f.name) + "/" + printable(e.name);
            if (std::string why = name_fault(e.name); !why.empty())
                find(path + ": the name " + why);
            // Compares the raw names; the message gives the later of the two slots.
            if (!names.insert(e.name).second)
                find(path + ": the name appears more than once in the folder (slot " + std::to_string(k) + ")");
            if (e.size == 0) {
                ++sum.not_committed;
                r_.not_committed.push_back(path);
                find(path + ": never closed (not committed)");
            }
            // Done for unclosed files too, so that their clusters get an owner and are not
            // reported as leaks.
            check_chain(f, e, path);
        }
        // Needs the chains walked first: an unclosed file may own a cluster whose table entry is
        // still 0, and that one is not free.
        for (uint32_t i = 0; i < f.fc_clusters; ++i)
            sum.free_clusters += v_.table[f.fc_start + i] == 0 && owner_[f.fc_start + i] == kNobody;
        r_.folders.push_back(sum);
    }

    // Every valid slot lies in the ring as the mount finds it; a free slot
    // inside it means the ring no longer tells the order of the files.
    void check_ring(const Folder &f, const std::vector<bool> &valid, int32_t head, int32_t tail) {
        if (head < 0)
            return;
        uint32_t gaps = 0;
        // Tests for the tail after counting, so a ring of one slot is visited once. With slots 2,
        // 3 and 5 valid the walk goes from 2 to 5 and finds one gap, slot 4.
        for (uint32_t k = uint32_t(head);; k = (k + 1) % f.slots) {
            gaps += !valid[k];
            if (k == uint32_t(tail))
                break;
        }
        if (gaps)
            find(printable(f.name) + ": " + std::to_string(gaps) + " free slots inside the ring (" +
                 std::to_string(head) + ".." + std::to_string(tail) + ")");
    }

    // Each file owns the clusters of its chain; its number is its index in
    // paths_ plus one, so that a loop (its own cluster again) and a cluster
    // of another file tell apart.
    void check_chain(const Folder &f, const Entry &e, const std::string &path) {
        // Added before the first return, because the file's number is the length of the list.
        paths_.push_back(path);
        const int32_t me = int32_t(paths_.size());
        if (e.first < f.fc_start || e.first >= f.fc_start + f.fc_clusters) {
            find(path + ": first cluster " + std::to_string(e.first) + " outside its folder");
            return;
        }
        if (uint64_t(e.size) > uint64_t(f.fc_clusters) * kCluster) {
            find(path + ": size " + std::to_string(e.size) + " does not fit its folder");
            // Walked for its ownership and its own findings; the count is not compared with a size
            // already reported as impossible.
            walk_chain(f, e, path, me);
            return;
        }
        uint32_t count = walk_chain(f, e, path, me);
        // Rounded up: 300,000 bytes need 3 clusters. A chain cut off by a fault counts only the
        // clusters before it, so a finding of a short chain can follow the one about the fault.
        const uint64_t needed = (uint64_t(e.size) + kCluster - 1) / kCluster;
        if (uint64_t(count) * kCluster < e.size)
            find(path + ": chain of " + std::to_string(count) + " clusters is shorter than its size " +
                 std::to_string(e.size));
        else if (e.size != 0 && count > needed)
            find(path + ": chain of " + std::to_string(count) + " clusters is longer than its size " +
                 std::to_string(e.size) + " needs (" + std::to_string(needed) + ")");
    }

    // The number of clusters the chain has before it ends or goes wrong.
    uint32_t walk_chain(const Folder &f, const Entry &e, const std::string &path, int32_t me) {
        uint32_t count = 0, c = e.first, previous = 0;
        for (;;) {
            // Asked before the test for other owners, which a cluster of the file itself would
            // also meet.
            if (owner_[c] == me) {
                find(path + ": chain loops at cluster " + std::to_string(previous) + " back to cluster " +
                     std::to_string(c));
                return count;
            }
            if (owner_[c] != kNobody) {
                // Only a positive owner has a path to name; a system area is reported without one.
                std::string whose = owner_[c] > 0 ? " (" + paths_[size_t(owner_[c] - 1)] + ")" : "";
                find(path + ": cluster " + std::to_string(c) + " is shared with another file" + whose);
                return count;
            }
            // Claimed before the next entry is followed, which is what makes a loop show when it
            // comes back here.
            owner_[c] = me;
            ++count;
            uint32_t next = v_.table[c];
            if (next >= kEoc)
                return count;
            if (next == 0) {
                // An unclosed file may end this way without a further finding, since
                // check_folder() already reported it.
                if (e.size != 0)
                    find(path + ": chain ends without end-of-chain mark at cluster " + std::to_string(c));
                return count;
            }
            // Keeps the next round's index into owner_ and table inside the volume; check_chain()
            // did the same for the first cluster.
            if (next < f.fc_start || next >= f.fc_start + f.fc_clusters) {
                find(path + ": chain leaves its folder at cluster " + std::to_string(c));
                return count;
            }
            // A chain of exactly 2048 clusters passes, because its end mark returns before this
            // test.
            if (count >= kMaxChain) {
                find(path + ": chain longer than 2048 clusters");
                return count;
            }
            previous = c;
            c = next;
        }
    }

    void check_leaks() {
        for (size_t i = 0; i < folders_.size(); ++i) {
            const Folder &f = folders_[i];
            uint32_t leaked = 0, first_leak = 0;
            for (uint32_t k = 0; k < f.fc_clusters; ++k) {
                uint32_t c = f.fc_start + k;
                // The order of the conditions matters: leaked++ runs for leaked clusters alone,
                // and its old value is 0 just for the first of them.
                if (v_.table[c] != 0 && owner_[c] == kNobody && leaked++ == 0)
                    first_leak = c;
            }
            if (leaked)
                find(printable(f.name) + ": " + std::to_string(leaked) +
                     " clusters in use that no file reaches (first: " + std::to_string(first_leak) +
                     "); free space does not match the free clusters");
        }
    }

    // A reference, so the reader must outlive the Checker; check_card() uses it up within one
    // expression.
    const SectorReader &read_;
    uint64_t disk_sectors_;
    Volume v_;
    std::vector<Folder> folders_;
    // By cluster number: kNobody, kSystem or a file's number, which is its index in paths_ plus
    // one.
    std::vector<int32_t> owner_;
    std::vector<std::string> paths_;
    Report r_;
};

} // namespace

Report check_card(const SectorReader &read, uint64_t disk_sectors) {
    return Checker(read, disk_sectors).run();
}

Report check_card_path(const std::string &path) {
    // Gives the same kind of report as a card that opens but cannot be read, so that callers
    // handle one form.
    auto refused = [&path](const std::string &why) {
        Report r;
        r.unreadable = true;
        r.error = "cannot open " + path + ": " + why;
        return r;
    };
    // A pipe or a terminal would block the open or the first read for good.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return refused(std::strerror(errno));
    if (!S_ISREG(named.st_mode) && !S_ISBLK(named.st_mode))
        return refused("not a block device or an image file");
    // O_NONBLOCK keeps the open from waiting if the name has become a pipe since the stat.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refused(std::strerror(errno));
    // Closes the descriptor on every way out, after the reader below has been used.
    std::unique_ptr<int, void (*)(int *)> guard(&fd, [](int *p) { ::close(*p); });
    struct stat st {};
    // A block device has no useful st_size, so its size is asked by ioctl. If that fails the size
    // stays 0, and no partition fits such a disk.
    uint64_t bytes = 0;
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode))
        ::ioctl(fd, BLKGETSIZE64, &bytes);
    else
        bytes = uint64_t(st.st_size);
    // Reads until all count sectors are in, since pread may return fewer bytes. Reaching the end
    // counts as failure, so out is complete whenever the answer is true.
    SectorReader read = [fd](uint64_t sector, uint32_t count, uint8_t *out) {
        size_t want = size_t(count) * 512, done = 0;
        while (done < want) {
            ssize_t n = ::pread(fd, out + done, want - done, off_t(sector * 512 + done));
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    };
    // A last part shorter than a sector is dropped: 1,000 bytes count as one sector.
    return check_card(read, bytes / 512);
}

} // namespace jekt::check
