// Sector 0 of the card: recognising the card file system entry, creating and
// deleting entries (slot 1 lives at byte 430, inside the boot code area),
// bare FAT volumes, and what the device calls report about the disk.
#include "card_image.h"

#include <filesystem>

namespace cardtest {
namespace {

using PartitionTest = CardFsTest;

// The three fields of a 16-byte partition table entry that these tests set. A default Slot
// describes an entry of all zeros.
struct Slot {
    uint8_t type = 0;
    uint32_t first = 0;
    uint32_t sectors = 0;
};

// `offset` is a byte position in the sector, not a slot number. The 16 bytes are zeroed first, so
// old content cannot survive in the fields a Slot does not carry. With offset 430 the type lands
// at 434, the first sector at 438 and the count at 442, ending right before the slot at 446.
void put_slot(Sector &s, size_t offset, const Slot &slot) {
    std::fill(s.begin() + long(offset), s.begin() + long(offset) + 16, 0);
    s[offset + 4] = slot.type;
    put32(&s[offset + 8], slot.first);
    put32(&s[offset + 12], slot.sectors);
}

// Builds the whole expected sector: bytes outside the given slots and the signature are zero, so
// comparing against it also proves that nothing else was written.
Sector table_with(std::initializer_list<std::pair<size_t, Slot>> slots) {
    Sector s{};
    for (const auto &[offset, slot] : slots)
        put_slot(s, offset, slot);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Boot code, an old table and the signature: everything a reused card may hold.
Sector junk_sector0() {
    Bytes p = pattern(kSectorBytes, 77);
    Sector s;
    std::copy(p.begin(), p.end(), s.begin());
    s[0] = 0x33; // not a jump instruction: this is no bare volume
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Lists differing bytes in decimal, as in "[434] 0 want 82; ". The length is tested before an item
// is added, so the text may run slightly past 400 characters.
std::string hex_diff(const Sector &a, const Sector &b) {
    std::string out;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && out.size() < 400)
            out += "[" + std::to_string(i) + "] " + std::to_string(a[i]) + " want " + std::to_string(b[i]) + "; ";
    return out;
}

TEST_F(PartitionTest, BlankCardHasNoCardPartition) {
    Image img = Image::create(image_path(), 64 * kMiB);
    // 0 means no card partition was found; JEKT_PARTITION_PRESENT is the positive answer.
    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), 0);
    EXPECT_TRUE(log.has("[ERROR]-CL_Marl_Check_Marl_partition, couldn't find Marl partition\n")) << log.dump();
    EXPECT_EQ(img.allocated_bytes(), 0u) << "a check must not write";
}

TEST_F(PartitionTest, MissingDeviceIsReportedByEveryCall) {
    std::string missing = dir.file("no-such-card.img");
    int slot = -1, sectors = -1;
    stDEVICE_INFO info;
    stDEV_DESC desc;
    // Zeroed so that the check of desc.partition after the refused open does not read an
    // indeterminate value.
    std::memset(&desc, 0, sizeof desc);
    Bytes table = folder_table(data_card().folders);

    // The same failure comes back differently from call to call. Here it is 0, the answer a blank
    // card gives too, so only the log tells the two apart.
    EXPECT_EQ(CL_Marl_Check_Marl_partition(missing.c_str()), 0);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Check_Marl_partition, setup_disk_info failed\n")) << log.dump();
    EXPECT_EQ(CL_Marl_Get_Master_Device_Info(missing.c_str(), &info), JEKT_E_OPEN);
    EXPECT_TRUE(log.has("[ERROR]initialize_disk_handle, CreateFileA failed, dev_name:" + missing + "\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Get_Master_Device_Info, setup_disk_info failed\n"));
    // Creating has its own code for a failed setup, where the info, delete and open calls give
    // JEKT_E_OPEN.
    EXPECT_EQ(CL_Marl_Create_Partition(missing.c_str(), 2, 100, &slot, &sectors), JEKT_E_PARTITION_SETUP);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Create_Partition, setup_disk_info failed\n"));
    EXPECT_EQ(CL_Marl_Delete_Partition(missing.c_str(), 7), JEKT_E_OPEN);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Delete_Partition, setup_disk_info failed\n"));
    EXPECT_EQ(CL_Marl_Device_Open(missing.c_str(), missing.c_str(), 0x82, &desc), JEKT_E_OPEN);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Device_Open, setup_disk_info failed\n"));
    EXPECT_EQ(uint32_t(desc.partition), 0u);
    EXPECT_EQ(CL_Marl_Format(missing.c_str(), missing.c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a device is opened, never created";
}

// An image size and the count of whole 512-byte sectors it must give. 300 MiB + 1000 bytes is
// 614400 sectors plus one full sector, with 488 bytes left over, hence 614401.
struct SizeCase {
    uint64_t bytes;
    uint32_t sectors;
};

class MasterDeviceInfoTest : public CardFsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MasterDeviceInfoTest, ReportsTheSectorCount) {
    Image img = Image::create(image_path(), GetParam().bytes);
    stDEVICE_INFO info;
    // Filled with ones so that the zeros expected in `reserved` can only come from the call
    // itself.
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(CL_Marl_Get_Master_Device_Info(img.path().c_str(), &info), 0) << log.dump();
    EXPECT_EQ(uint32_t(info.reserved[0]), 0u);
    EXPECT_EQ(uint32_t(info.reserved[1]), 0u);
    EXPECT_EQ(uint32_t(info.reserved[2]), 0u);
    EXPECT_EQ(uint32_t(info.sectors), GetParam().sectors);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MasterDeviceInfoTest,
                         ::testing::Values(SizeCase{300 * kMiB, 614400},
                                           SizeCase{300 * kMiB + 1000, 614401},   // a partial sector is not counted
                                           SizeCase{6 * 1024 * kMiB, 12582912})); // beyond 4 GiB of bytes

TEST_F(PartitionTest, FatSlotOnABlankCardIsTheOnlyEntry) {
    Image img = Image::create(image_path(), 2048 * kMiB);
    int slot = -1, sectors = -1;
    ASSERT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 1, 1024, &slot, &sectors), 0) << log.dump();
    EXPECT_EQ(slot, 0);
    // 1024 MiB at 2048 sectors per MiB. The 32 sectors in front of the entry are not taken off the
    // requested size.
    EXPECT_EQ(sectors, 2097152);
    Sector want = table_with({{446, Slot{0x0C, 32, 2097152}}});
    Sector got = img.sector(0);
    EXPECT_TRUE(got == want) << hex_diff(got, want);
}

// The expected sector is the one a blank card gets, so old boot code and old entries must both be
// gone. Deleting, by contrast, leaves the bytes around its slots alone.
TEST_F(PartitionTest, FatSlotClearsWhatSectorZeroHeldBefore) {
    Image img = Image::create(image_path(), 2048 * kMiB);
    img.put_sector(0, junk_sector0());
    int slot = -1, sectors = -1;
    ASSERT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 1, 1024, &slot, &sectors), 0) << log.dump();
    Sector want = table_with({{446, Slot{0x0C, 32, 2097152}}});
    Sector got = img.sector(0);
    EXPECT_TRUE(got == want) << hex_diff(got, want);
}

// `shrunk` says whether the request passes the disk end. The FAT slot ends at 32 + 2097152 =
// 2097184, leaving 4194304 - 2097184 = 2097120 sectors: 1023 MiB (2095104) fits, while 1024 MiB
// (2097152) is 32 too many and is cut to 2097120.
struct CardSlotCase {
    const char *label;
    uint64_t request_mib;
    uint32_t expected_sectors;
    bool shrunk;
};

class CardSlotTest : public CardFsTest, public ::testing::WithParamInterface<CardSlotCase> {};

TEST_P(CardSlotTest, FollowsTheFatSlotAndEndsByTheDiskEnd) {
    const auto &c = GetParam();
    Image img = Image::create(image_path(), 2048 * kMiB); // 4,194,304 sectors
    int slot = -1, sectors = -1;
    ASSERT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 1, 1024, &slot, &sectors), 0);
    // Drops the messages of the FAT slot, so an over-limit message can only belong to the card
    // slot.
    log.clear();
    ASSERT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 2, c.request_mib, &slot, &sectors), 0) << log.dump();
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(uint32_t(sectors), c.expected_sectors);

    // The message carries the size asked for, not the reduced one: 2097152 for the 1024 MiB case.
    std::string over = "[ERROR]create_partition_entry, partition sector over disk limit, 1, part_total_sectors:" +
                       std::to_string(uint32_t(c.request_mib * 2048)) + "\n";
    EXPECT_EQ(log.has(over), c.shrunk) << log.dump();

    // Slot 1 sits before slot 0 in the sector but after it on the disk, starting at the sector
    // where the FAT slot ends.
    Sector want = table_with({{446, Slot{0x0C, 32, 2097152}}, {430, Slot{0x52, 2097184, c.expected_sectors}}});
    Sector got = img.sector(0);
    EXPECT_TRUE(got == want) << hex_diff(got, want);

    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), JEKT_PARTITION_PRESENT);
    // Repeats the check in a new session, so the answer does not rest on the one that created the
    // entry.
    fresh_session();
    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), JEKT_PARTITION_PRESENT);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CardSlotTest,
                         ::testing::Values(CardSlotCase{"Fits", 1023, 2095104, false},
                                           CardSlotCase{"PassesTheEndByLessThanAMiB", 1024, 2097120, true},
                                           CardSlotCase{"FarTooLarge", 100000, 2097120, true}),
                         [](const auto &info) { return std::string(info.param.label); });

// `kind` goes to the delete call; `cleared` holds the byte offsets of the slots that must become
// zero.
struct DeleteCase {
    const char *label;
    int kind;
    std::vector<size_t> cleared;
};

class DeletePartitionTest : public CardFsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletePartitionTest, ClearsOnlyTheSlotsOfTheKind) {
    Image img = Image::create(image_path(), 256 * kMiB);
    Sector before = junk_sector0();
    // The four entries follow each other on the disk: 32 + 1000 = 1032, then 3032, then 6032.
    put_slot(before, 446, Slot{0x0C, 32, 1000});
    put_slot(before, 430, Slot{0x52, 1032, 2000});
    put_slot(before, 478, Slot{0x83, 3032, 3000});
    put_slot(before, 494, Slot{0x07, 6032, 4000});
    img.put_sector(0, before); // bytes 462..477 keep the junk: that slot is never the library's

    ASSERT_EQ(CL_Marl_Delete_Partition(img.path().c_str(), GetParam().kind), 0) << log.dump();
    // Starting from the old sector makes the junk part of the comparison: boot code, signature and
    // the slots of other kinds must survive.
    Sector want = before;
    for (size_t off : GetParam().cleared)
        std::fill(want.begin() + long(off), want.begin() + long(off) + 16, 0);
    Sector got = img.sector(0);
    EXPECT_TRUE(got == want) << hex_diff(got, want);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeletePartitionTest,
                         ::testing::Values(DeleteCase{"Fat", 1, {446}}, DeleteCase{"Card", 2, {430}},
                                           DeleteCase{"Every", 7, {446, 430, 478, 494}}),
                         [](const auto &info) { return std::string(info.param.label); });

// A FAT boot sector placed directly in sector 0, with no partition entries. Only the volume's
// basic fields are filled in; the table area stays zero.
Sector bare_volume(uint8_t media, uint32_t total) {
    Sector s{};
    s[0] = 0xEB;
    s[1] = 0x58;
    s[2] = 0x90;
    std::memcpy(&s[3], "MSDOS5.0", 8);
    put16(&s[11], 512);
    s[13] = 8;
    put16(&s[14], 32);
    s[16] = 2;
    s[21] = media;
    // The 32-bit sector total; the 16-bit one at byte 19 stays zero, which in FAT means this field
    // counts.
    put32(&s[32], total);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

TEST_F(PartitionTest, BareFatVolumeIsOneFatPartition) {
    Image img = Image::create(image_path(), 128 * kMiB);
    // 262144 sectors are exactly the 128 MiB of the image, so the volume covers the whole disk.
    const Sector bare = bare_volume(0xF8, 262144);
    img.put_sector(0, bare);

    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), 0);
    EXPECT_TRUE(log.has("[JEKT]geom_total_sectors:262144, part_total_sectors:262144\n")) << log.dump();
    EXPECT_TRUE(log.starting_with("[ERROR]initialize_partition_entry, invalid media").empty());

    // Creating an entry on it changes nothing...
    int slot = -1, sectors = -1;
    // Success is returned although nothing is written, so a 0 from this call does not prove that
    // an entry was made.
    EXPECT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 1, 64, &slot, &sectors), 0);
    EXPECT_EQ(CL_Marl_Create_Partition(img.path().c_str(), 2, 64, &slot, &sectors), 0);
    EXPECT_TRUE(img.sector(0) == bare);

    // ...and deleting clears the whole sector.
    EXPECT_EQ(CL_Marl_Delete_Partition(img.path().c_str(), 7), 0) << log.dump();
    // Even the signature goes, unlike deleting from a partition table, where it stays.
    EXPECT_TRUE(img.sector(0) == Sector{});
}

TEST_F(PartitionTest, BareVolumeWithAnOddMediaByteIsStillRead) {
    Image img = Image::create(image_path(), 128 * kMiB);
    img.put_sector(0, bare_volume(0xF0, 262144));
    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), 0);
    // The media byte is complained about, yet the volume's size is still taken, as the next
    // message shows.
    EXPECT_TRUE(log.has("[ERROR]initialize_partition_entry, invalid media:0xf0\n")) << log.dump();
    EXPECT_TRUE(log.has("[JEKT]geom_total_sectors:262144, part_total_sectors:262144\n")) << log.dump();
}

TEST_F(PartitionTest, FreshSetupOfACardReportsItsGeometry) {
    CardPlan plan;
    plan.disk_bytes = 1024 * kMiB;
    Card card = make_card(image_path(), plan);
    fresh_session();
    // Formatting may have logged too; clearing here ties the geometry message to the check below.
    log.clear();
    EXPECT_EQ(CL_Marl_Check_Marl_partition(card.path.c_str()), JEKT_PARTITION_PRESENT);
    // The entries fill the disk exactly, so the table is taken as complete.
    EXPECT_TRUE(log.has("[JEKT]geom_total_sectors:2097152, part_total_sectors:2097152\n")) << log.dump();
}

} // namespace
} // namespace cardtest
