// The volume a format leaves behind, read back byte by byte: boot sectors,
// FSInfo with the folder table, the allocation table with the file-entry
// chains, the root directory and the folders' cluster ranges.
#include "card_image.h"

#include <ctime>
#include <sstream>

namespace cardtest {
namespace {

// Builds the whole 512-byte boot sector a format should leave, so one comparison covers every
// byte, including those that must stay zero. `total` is the volume's length in sectors and `fat`
// the length of its allocation table. The flag picks between the two sets of identification
// strings; all other fields are the same for both slots.
Sector expected_boot_sector(uint32_t total, uint32_t fat, bool fat32_strings, const Sector &actual) {
    Sector s{};
    s[0] = 0xEB;
    s[1] = 0x00;
    s[2] = 0x90;
    std::memcpy(&s[3], fat32_strings ? "MSDOS5.0" : "EGRET-FS", 8);
    put16(&s[11], 512);
    // A cluster is 256 sectors, which does not fit this one-byte field; its low byte, 0, is what
    // the sector holds.
    s[13] = 0;
    put16(&s[14], 32);
    s[16] = 1;
    s[21] = 0xF8;
    put16(&s[24], 63);
    put16(&s[26], 255);
    put32(&s[32], total);
    put32(&s[36], fat);
    put32(&s[44], 2);
    put16(&s[48], 1);
    put16(&s[50], 6);
    s[66] = 0x29;
    // Taking the four serial bytes from the sector under test makes them equal by construction, so
    // the comparison ignores them and still checks the rest.
    std::memcpy(&s[67], &actual[67], 4); // serial number: random
    std::memcpy(&s[71], fat32_strings ? "FAT VOLUME " : "JEKT VOLUME", 11);
    std::memcpy(&s[82], fat32_strings ? "FAT32   " : "JEKT    ", 8);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Builds the expected FSInfo sector. With folders, the space after the first signature holds their
// count, then all cluster counts, then all file limits, as two arrays one after the other and not
// as pairs. For four folders the cluster counts lie at bytes 8 to 23 and the limits at 24 to 39. A
// null pointer gives the plain sector that the backup copy has.
Sector expected_fsinfo(uint32_t clusters, const std::vector<FolderLayout> *folders) {
    Sector s{};
    put32(&s[0], 0x41615252);
    if (folders) {
        const size_t n = folders->size();
        put32(&s[4], uint32_t(n));
        for (size_t i = 0; i < n; ++i) {
            put32(&s[8 + 4 * i], (*folders)[i].clusters);
            put32(&s[8 + 4 * n + 4 * i], (*folders)[i].max_files);
        }
    }
    put32(&s[484], 0x61417272);
    // The free count is the full cluster count of the volume: neither the root directory's cluster
    // nor the file-entry areas are taken off.
    put32(&s[488], clusters);
    put32(&s[492], 2);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Lists the first 16 differing bytes for a failure message. The counter moves only on a
// difference, because && skips it for equal bytes, and the stream goes back to decimal after each
// pair so that the next index prints in decimal.
std::string sector_diff(const Sector &a, const Sector &b) {
    std::ostringstream out;
    int shown = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && shown++ < 16)
            out << "[" << i << "] 0x" << std::hex << int(a[i]) << " want 0x" << int(b[i]) << std::dec << "; ";
    return out.str();
}

// One card plan and the figures expected for it. The three vectors run parallel to the plan's
// folders, in the same order, and the test compares them with the layout that partition_card
// reports before it looks at the disk.
struct LayoutCase {
    const char *label;
    CardPlan plan;
    uint32_t total_sectors, fat_sectors, clusters;
    std::vector<uint32_t> folder_clusters, folder_starts, fe_clusters;
    const char *file_folder; // a folder to put a file into afterwards, or nullptr
};

// A card_mib of 0, or one larger than the disk, is expected to end up as the space left. The 1 GiB
// card has 2,097,152 sectors; less the first 32 and the 409,600 of the 200 MiB slot, that leaves
// 1,687,520.
CardPlan plan_of(uint64_t disk_bytes, uint64_t fat_mib, uint64_t card_mib, std::vector<FolderPlan> folders) {
    CardPlan s;
    s.disk_bytes = disk_bytes;
    s.fat_mib = fat_mib;
    s.card_mib = card_mib;
    s.folders = std::move(folders);
    return s;
}

// Cluster 2 is the root directory, so folders share one cluster less than the volume has. Each
// gets its percentage rounded down and the last takes the rest: in TableBound 895 clusters split
// 40/30/20/10 into 358, 268, 179 and 895 - 805 = 90. Starts follow on from cluster 3: 3, 361, 629,
// 808. A file entry is 128 bytes, so 1024 fit in a cluster; that is why limits of 1024, 1025, 5000
// and 1 need 1, 2, 5 and 1 clusters.
std::vector<LayoutCase> layout_cases() {
    return {
        // The card tool's plan on a 1 GiB card: clusters bounded by the data area.
        {"OneGiBCardToolPlan",
         plan_of(1024 * kMiB, 200, 0, card_tool_folders()),
         1687520,
         52,
         6591,
         {3295, 1845, 1318, 132},
         {3, 3298, 5143, 6461},
         {5, 5, 5, 5},
         "PHOTO"},
        // 229,679 sectors: clusters bounded by the table (N = 128 F), and
        // file-entry areas of 1, 2, 5 and 1 clusters.
        {"TableBound",
         plan_of((32 + 2048 + 229679) * uint64_t(kSectorBytes), 1, 4096,
                 {{"ALPHA", 40, 1024, 0x10}, {"BETA", 30, 1025, 5}, {"GAMMA", 20, 5000, 5}, {"DELTA", 10, 1, 0x20}}),
         229679,
         7,
         896,
         {358, 268, 179, 90},
         {3, 361, 629, 808},
         {1, 2, 5, 1},
         nullptr},
        // A 15 GiB card (sparse): the figures the dashcam's own cards have.
        {"FifteenGiB",
         plan_of((409632 + 30535680) * uint64_t(kSectorBytes), 200, 0, card_tool_folders()),
         30535680,
         932,
         119276,
         {59637, 33397, 23855, 2386},
         {3, 59640, 93037, 116892},
         {5, 5, 5, 5},
         "PHOTO"},
    };
}

class FormatLayoutTest : public CardFsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FormatLayoutTest, WritesTheVolumeLayout) {
    const LayoutCase &c = GetParam();
    // The card is only partitioned at this point. Formatting waits until the old contents have
    // been planted, which is why the test does not start from a finished card.
    Card card = partition_card(image_path(), c.plan);
    Image img = card.image();

    // The case table and the layout rules agree, so the checks below stand.
    ASSERT_EQ(card.geo.total_sectors, c.total_sectors);
    ASSERT_EQ(card.geo.fat_sectors, c.fat_sectors);
    ASSERT_EQ(card.geo.clusters, c.clusters);
    ASSERT_EQ(card.folders.size(), c.folder_clusters.size());
    for (size_t i = 0; i < card.folders.size(); ++i) {
        ASSERT_EQ(card.folders[i].clusters, c.folder_clusters[i]) << i;
        ASSERT_EQ(card.folders[i].start_cluster, c.folder_starts[i]) << i;
        ASSERT_EQ(card.folders[i].fe_clusters, c.fe_clusters[i]) << i;
    }
    const auto &last = card.folders.back();
    // The folders must fill the volume without a remainder. Numbering starts at 2, so the last
    // cluster is the count plus one: on the 1 GiB card 6461 + 132 - 1 = 6592, with 6591 clusters.
    ASSERT_EQ(last.start_cluster + last.clusters - 1, c.clusters + 1);

    // Leftovers of an earlier volume, which the format has to clear (or,
    // in the reserved sectors, to leave alone).
    const uint32_t F = card.geo.fat_sectors;
    // Each area gets its own fill byte, so a failure shows which leftovers survived. 0x5A is also
    // the value that the check of the unwritten reserved sectors looks for later.
    img.fill(card.part_offset(0), 32 * kSectorBytes, 0x5A);
    img.fill(card.part_offset(32), size_t(F) * kSectorBytes, 0xFF);
    img.fill(card.cluster_offset(2), kClusterBytes, 0xC3);
    for (const auto &f : card.folders)
        img.fill(card.cluster_offset(f.start_cluster), size_t(f.fe_clusters) * kClusterBytes, 0xA7);

    // The clock is read on both sides of the format because the date may change while it runs; the
    // directory check accepts either day.
    const time_t before = time(nullptr);
    log.clear();
    format_card(card);
    const time_t after = time(nullptr);

    // Boot sector and its backup.
    for (uint32_t rel : {0u, 6u}) {
        Sector got = img.sector(card.first_sector + rel);
        // Passing the sector just read as the last argument supplies its random serial number to
        // the expected one.
        Sector want = expected_boot_sector(c.total_sectors, F, false, got);
        EXPECT_TRUE(got == want) << "boot sector at " << rel << ": " << sector_diff(got, want);
    }
    // FSInfo with the folder table, and the backup without it.
    {
        Sector got = img.sector(card.first_sector + 1);
        Sector want = expected_fsinfo(c.clusters, &card.folders);
        EXPECT_TRUE(got == want) << "FSInfo: " << sector_diff(got, want);
        got = img.sector(card.first_sector + 7);
        want = expected_fsinfo(c.clusters, nullptr);
        EXPECT_TRUE(got == want) << "backup FSInfo: " << sector_diff(got, want);
    }
    // Sectors that are never written.
    for (uint32_t rel = 2; rel < 32; ++rel) {
        // Sectors 6 and 7 hold the backups checked above. The others, 2 to 5 and 8 to 31, must
        // still carry the planted byte.
        if (rel == 6 || rel == 7)
            continue;
        Sector got = img.sector(card.first_sector + rel);
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0x5A; })) << "sector " << rel;
    }

    // Allocation table: the reserved entries, each folder's file-entry chain,
    // and nothing else.
    {
        // The expected table has 128 four-byte entries per sector and starts out as all zero, so
        // every entry not set below, content clusters included, has to be free. Entry 2 ends the
        // root directory's chain after its single cluster.
        std::vector<uint32_t> want(size_t(F) * 128, 0);
        want[0] = 0x0FFFFFF8;
        want[1] = 0xFFFFFFFF;
        want[2] = 0x0FFFFFFF;
        // Each file-entry area is a chain of neighbouring clusters. GAMMA in TableBound starts at
        // 629 with five clusters, so 629 points to 630 and so on up to 633, which holds the end
        // mark.
        for (const auto &f : card.folders)
            for (uint32_t k = 0; k < f.fe_clusters; ++k)
                want[f.start_cluster + k] = k + 1 < f.fe_clusters ? f.start_cluster + k + 1 : kEoc;
        Bytes table = img.read(card.part_offset(32), size_t(F) * kSectorBytes);
        // Only the first ten wrong entries are reported; a table that is wrong throughout would
        // otherwise produce one failure for each of its entries.
        int shown = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            uint32_t got = get32(&table[i * 4]);
            if (got != want[i] && shown++ < 10)
                ADD_FAILURE() << "allocation entry " << i << " is 0x" << std::hex << got << ", want 0x" << want[i];
        }
    }

    // Root directory: one short entry per folder, the rest of the cluster zero.
    {
        Bytes root = img.read(card.cluster_offset(2), kClusterBytes);
        const uint16_t d0 = fat_date(before), d1 = fat_date(after);
        for (size_t i = 0; i < card.folders.size(); ++i) {
            const auto &f = card.folders[i];
            SCOPED_TRACE("root entry of " + f.name);
            const uint8_t *e = &root[i * 32];
            std::string name(reinterpret_cast<const char *>(e), 8);
            // Names are padded with spaces to eight characters, so ALPHA is stored with three
            // spaces behind it. The extension field is blank as well.
            EXPECT_EQ(name, (f.name + std::string(8, ' ')).substr(0, 8));
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(e + 8), 3), "   ");
            EXPECT_EQ(e[11], f.type);
            EXPECT_EQ(e[12], 0);
            EXPECT_EQ(e[13], 0);
            // The start cluster is split in two halves. The last folder of the 15 GiB card starts
            // at 116892, or 0x1C89C, so this field holds 1 and the one at 26 holds 0xC89C. Smaller
            // cards leave the upper half at 0 and would not notice if it were missing.
            EXPECT_EQ(get16(e + 20), uint16_t(f.start_cluster >> 16));
            EXPECT_EQ(get16(e + 26), uint16_t(f.start_cluster));
            EXPECT_EQ(get32(e + 28), 0u);
            for (size_t off : {16, 18, 24}) {
                uint16_t d = get16(e + off);
                EXPECT_TRUE(d == d0 || d == d1) << "date at " << off << " is " << d << ", today is " << d0;
            }
        }
        // Four folders use 128 bytes. Everything behind them was filled with 0xC3 before, so this
        // shows that the format clears the whole cluster and does not just write its entries.
        size_t used = card.folders.size() * 32;
        EXPECT_TRUE(std::all_of(root.begin() + long(used), root.end(), [](uint8_t b) { return b == 0; }))
            << "the root directory cluster holds more than the folder entries";
    }

    // Every ring slot is free.
    for (const auto &f : card.folders) {
        Bytes area = img.read(card.cluster_offset(f.start_cluster), size_t(f.fe_clusters) * kClusterBytes);
        EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; }))
            << "file-entry area of " << f.name;
    }

    for (const auto &f : card.folders) {
        EXPECT_TRUE(log.has("[JEKT]Format, Folder:" + f.name + ", Max Files:" + std::to_string(f.max_files) + ", \n"))
            << log.dump();
        EXPECT_TRUE(log.has("[JEKT]Format, File Entry Start Clus:" + std::to_string(f.start_cluster) +
                            ", Num:" + std::to_string(f.fe_clusters) + ", FC Start Clus:" + std::to_string(f.fc_start) +
                            ", Num:" + std::to_string(f.fc_clusters) + "\n"))
            << log.dump();
    }

    // The mount sees the folders in table order with the table's figures.
    Device dev(card.path);
    // From here on the volume is read through the library, which checks that the mount derives the
    // same layout from the disk that the raw bytes showed.
    ASSERT_EQ(dev.open(), 0) << log.dump();
    // The list is one count byte followed by packed records, here with room for 16. Records
    // therefore start at odd offsets, and each is copied out with memcpy before its fields are
    // used.
    Bytes list(1 + 16 * sizeof(stDIR_INFO), 0);
    ASSERT_EQ(CL_Marl_Get_Dir_List(dev.desc(), list.data()), 0);
    ASSERT_EQ(list[0], card.folders.size());
    for (size_t i = 0; i < card.folders.size(); ++i) {
        const auto &f = card.folders[i];
        stDIR_INFO rec;
        std::memcpy(&rec, &list[1 + i * sizeof rec], sizeof rec);
        SCOPED_TRACE(f.name);
        EXPECT_EQ(std::string(rec.name), f.name);
        EXPECT_EQ(uint64_t(rec.space), f.total_space());
        EXPECT_EQ(uint32_t(rec.max_files), f.max_files);
        EXPECT_EQ(rec.type, f.type);
        SpaceInfo s = dir_info(dev.desc(), f.name);
        EXPECT_EQ(s.result, 0);
        // Total and free space agree because no file exists yet.
        EXPECT_EQ(s.total, f.total_space());
        EXPECT_EQ(s.free, f.total_space());
        EXPECT_TRUE(list_names(dev.desc(), f.name).empty());
        EXPECT_TRUE(log.has("[JEKT]SETUP, fold:" + f.name +
                            ", hdr:-1, tail:-1, count:0, totals:" + std::to_string(f.slots) + "\n"))
            << log.dump();
    }

    // A file in the last folder lies where the layout puts its clusters
    // (on the 15 GiB card: beyond 4 GiB of bytes).
    if (c.file_folder) {
        const auto &f = card.folder(c.file_folder);
        // 200,000 bytes need two clusters of 131,072, so the content also crosses a cluster
        // boundary.
        const Bytes content = pattern(200000, 5);
        ASSERT_NE(put_file(dev.desc(), f.name, "far_into_the_card.bin", content), -1) << log.dump();
        // Reads the content straight from the image at the folder's first content cluster. Reading
        // back through the library alone would not be enough: an offset cut to 32 bits would be
        // wrong in the same way for write and read, and the two would still agree.
        EXPECT_TRUE(card.file_bytes(f.fc_start, 200000) == content);
        auto back = get_file(dev.desc(), f.name, "far_into_the_card.bin");
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == content);
    }
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cards, FormatLayoutTest, ::testing::ValuesIn(layout_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CardFsTest, FormatOfTheFatSlotUsesTheFatStrings) {
    CardPlan plan;
    plan.disk_bytes = 600 * kMiB;
    Card card = partition_card(image_path(), plan);
    Bytes table = folder_table(card.folder_plans);
    // The third argument selects the slot: 1 is the FAT slot, while the card file system's tests
    // pass 2. A folder table is handed over here too, but the sectors checked below contain
    // nothing from it.
    ASSERT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 1, 2, table.data()), 0) << log.dump();

    const Geometry fat = Geometry::of(409600); // 200 MiB from sector 32
    Image img = card.image();
    for (uint32_t rel : {0u, 6u}) {
        Sector got = img.sector(32 + rel);
        Sector want = expected_boot_sector(409600, fat.fat_sectors, true, got);
        EXPECT_TRUE(got == want) << "sector " << rel << ": " << sector_diff(got, want);
    }
    // The card file system slot is left alone.
    EXPECT_TRUE(img.sector(card.first_sector) == Sector{});
}

TEST_F(CardFsTest, NineFoldersOfUpToEightCharactersMount) {
    // Nine shares of 11 percent add up to 99, which keeps the table within the card. The names
    // grow from one to eight characters, the longest filling the name field with no padding, and
    // the ninth folder checks the end of the table.
    CardPlan plan = data_card();
    plan.folders.clear();
    const char *names[] = {"A", "BB", "CCC", "DDDD", "EEEEE", "FFFFFF", "GGGGGGG", "HHHHHHHH", "PHOTO"};
    for (const char *n : names)
        plan.folders.push_back({n, 11, 1024, 5});
    Card card = make_card(image_path(), plan);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    Bytes list(1 + 16 * sizeof(stDIR_INFO), 0);
    ASSERT_EQ(CL_Marl_Get_Dir_List(dev.desc(), list.data()), 0);
    ASSERT_EQ(list[0], 9);
    for (size_t i = 0; i < 9; ++i) {
        stDIR_INFO rec;
        std::memcpy(&rec, &list[1 + i * sizeof rec], sizeof rec);
        EXPECT_EQ(std::string(rec.name), names[i]);
        EXPECT_EQ(uint64_t(rec.space), card.folders[i].total_space()) << names[i];
    }
    EXPECT_NE(put_file(dev.desc(), "HHHHHHHH", "eight_char_folder.bin", pattern(10, 1)), -1) << log.dump();
    EXPECT_NE(put_file(dev.desc(), "PHOTO", "last_of_nine.jpg", pattern(10, 2)), -1) << log.dump();
    EXPECT_EQ(list_names(dev.desc(), "PHOTO"), std::vector<std::string>{"last_of_nine.jpg"});
}

// Ten folders may be turned down by the format or by the mount, and either passes. If the format
// accepts them, the count in FSInfo must be 10, so that the failing open is due to the number of
// folders and not to a damaged table.
TEST_F(CardFsTest, TenFoldersNeverMount) {
    CardPlan plan = data_card();
    plan.folders.clear();
    for (int i = 0; i < 10; ++i)
        plan.folders.push_back({"DIR" + std::to_string(i), 10, 1024, 5});
    Card card = partition_card(image_path(), plan);
    Bytes table = folder_table(plan.folders);
    const int formatted = CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data());
    if (formatted != 0)
        return; // refusing the table up front is as good
    EXPECT_EQ(card.image().u32(card.part_offset(1) + 4), 10u);
    log.clear();
    Device dev(card.path);
    EXPECT_EQ(dev.open(), JEKT_E_OPEN);
    EXPECT_TRUE(log.has("[ERROR]restore_dir_clusters_count, invalid dir's cluster count\n")) << log.dump();
}

TEST_F(CardFsTest, FormatRefusesAnEmptyFolderName) {
    CardPlan plan = data_card();
    // The empty name comes second, so a valid folder before it does not hide the error. Both
    // messages are expected: one from the step that builds the entry and one from the format that
    // gives up because of it.
    plan.folders = {{"DATA", 50, 1024, 5}, {"", 50, 1024, 5}};
    Card card = partition_card(image_path(), plan);
    Bytes table = folder_table(plan.folders);
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), JEKT_E_EMPTY_FOLDER_NAME);
    EXPECT_TRUE(log.has("[ERROR]make_dir_entry, invalid dir_name_len\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Format, make_root_dir failed\n")) << log.dump();
}

TEST_F(CardFsTest, ReformatEmptiesACardThatHeldFiles) {
    Card card = make_card(image_path(), data_card());
    {
        // The block ends the first device's life before the card is formatted again.
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        ASSERT_NE(put_file(dev.desc(), "DATA", "before_format.bin", pattern(400000, 3)), -1);
        ASSERT_NE(put_file(dev.desc(), "PHOTO", "before_format.jpg", pattern(1000, 4)), -1);
        ASSERT_EQ(dev.close(), 0);
    }
    // The close forgot the disk; the card tool names it again first.
    stDEVICE_INFO info;
    // Without a call that names the disk, the format would return JEKT_E_UNKNOWN_DEVICE.
    ASSERT_EQ(CL_Marl_Get_Master_Device_Info(card.path.c_str(), &info), 0);
    format_card(card);

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    for (const auto &f : card.folders) {
        EXPECT_TRUE(list_names(dev.desc(), f.name).empty()) << f.name;
        SpaceInfo s = dir_info(dev.desc(), f.name);
        EXPECT_EQ(s.free, f.total_space()) << f.name;
    }
    // The old 400,000-byte file took up DATA's first content clusters. A zero entry shows that its
    // chain is gone from the table, not just its name from the list.
    EXPECT_EQ(card.fat(card.folder("DATA").fc_start), 0u);
}

} // namespace
} // namespace cardtest
