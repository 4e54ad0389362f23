/*
 * Builds 512-byte boot sectors in memory and checks how decode_partition_table sorts them into a
 * table, a blank disk or a bare FAT volume. Each test starts from a zeroed sector, adds slots and
 * perhaps the closing signature, then compares the kind and the slots that come back. No disk is
 * read and no state passes between tests.
 */
#include <gtest/gtest.h>

#include <array>

#include "mbr.hpp"

namespace {

using Sector = std::array<uint8_t, 512>;

// Lowest byte first on any host: 409600, which is 0x00064000, is stored as 00 40 06 00.
void put_le32(Sector &s, unsigned at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = uint8_t(value >> (8 * i));
}

void put_slot(Sector &s, unsigned at, uint8_t type, uint32_t first, uint32_t sectors) {
    s[at + 4] = type;
    put_le32(s, at + 8, first);
    put_le32(s, at + 12, sectors);
}

Sector signed_sector() {
    Sector s{};
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

TEST(PartitionTable, ReadsTheCardSlotAt430AndIgnoresTheStandardSlotAt462) {
    Sector s = signed_sector();
    put_slot(s, 446, 0x0C, 32, 409600);
    // This slot lies 16 bytes before the first standard one, and its start, 32 + 409600, is the
    // sector right behind the FAT partition.
    put_slot(s, 430, 0x52, 409632, 638976);
    put_slot(s, 462, 0x83, 7, 9); // not part of a card's table
    // 494 is 446 + 3 * 16, so the index must be 3 although this is the third slot returned.
    put_slot(s, 494, 0x07, 100, 200);
    jektcli::PartitionTable table = jektcli::decode_partition_table(s);
    ASSERT_EQ(table.kind, jektcli::PartitionTable::Kind::Table);
    ASSERT_EQ(table.slots.size(), 3u);
    EXPECT_EQ(table.slots[0].index, 0);
    EXPECT_EQ(table.slots[0].type, 0x0C);
    EXPECT_EQ(table.slots[0].first_sector, 32u);
    EXPECT_EQ(table.slots[0].sectors, 409600u);
    EXPECT_EQ(table.slots[1].index, 1);
    EXPECT_EQ(table.slots[1].offset, 430u);
    EXPECT_EQ(table.slots[1].type, 0x52);
    EXPECT_EQ(table.slots[1].first_sector, 409632u);
    EXPECT_EQ(table.slots[1].sectors, 638976u);
    EXPECT_EQ(table.slots[2].index, 3);
}

TEST(PartitionTable, WithoutSignatureIsBlank) {
    Sector s{};
    put_slot(s, 446, 0x0C, 32, 409600);
    jektcli::PartitionTable table = jektcli::decode_partition_table(s);
    EXPECT_EQ(table.kind, jektcli::PartitionTable::Kind::Blank);
    EXPECT_TRUE(table.slots.empty());
}

TEST(PartitionTable, BootSectorIsOneFatVolumeOverTheDisk) {
    for (bool small : {true, false}) {
        Sector s = signed_sector();
        s[0] = 0xEB;
        s[1] = 0x58;
        s[2] = 0x90;
        if (small) {
            s[19] = 0x00; // 16-bit total 0x2000
            s[20] = 0x20;
        } else {
            // The 16-bit total at 19 stays zero here, which sends the decoder to the 32-bit one.
            put_le32(s, 32, 4194304);
        }
        put_slot(s, 446, 0x0C, 1, 2); // boot code bytes, not a table
        jektcli::PartitionTable table = jektcli::decode_partition_table(s);
        ASSERT_EQ(table.kind, jektcli::PartitionTable::Kind::BareVolume);
        ASSERT_EQ(table.slots.size(), 1u);
        EXPECT_EQ(table.slots[0].type, 0x0B);
        EXPECT_EQ(table.slots[0].first_sector, 0u);
        EXPECT_EQ(table.slots[0].sectors, small ? 0x2000u : 4194304u);
    }
}

} // namespace
