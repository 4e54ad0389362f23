// How a file's name, first cluster and size are stored in its 128-byte
// entry, compared byte for byte with the card's entry format, and which
// names are refused.
#include "card_image.h"

#include <ctime>

namespace cardtest {
namespace {

// Writes files through the CL_Marl calls and compares the 128-byte entries with the bytes on the
// card image, so the library is not its own witness. Each test gets a new card, where the first
// file takes slot 0 and the folder's first cluster; expected slots, clusters and trace lines are
// counted from there. Where names must survive, the device is closed and a second one opened, so
// that they come from the card.
class EntryTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
    }
    Card card;
};

struct NameCase {
    std::string name;
    const char *why;
};

// The lengths sit on the edges of the 13-character long-name slot: 13 fills one, 26 two and 39
// three, while 25 stops one short of two. Order matters, as a name's index is also its entry slot
// and its cluster offset.
std::vector<NameCase> name_cases() {
    return {
        {"abcdefghi", "shortest name, no extension"},
        {"clip_0001.ts", "two-letter extension"},
        {"rec_12345.mp4", "13 characters: one long-name slot"},
        {"20240501_123456_F_001.mp4", "a recording name of 25 characters"},
        {"abcdefghijklmnopqrstuvwxyz", "26 characters: two full slots"},
        {std::string(35, 'r') + ".avi", "longest name, 39 characters"},
        {"caf\xC3\xA9_video.mp4", "bytes above 0x7F"},
        {"a.b.c_long_name", "dots early in the name"},
        {"Mixed_Case_Name.Jpeg", "long extension, mixed case"},
    };
}

TEST_F(EntryTest, EntriesAreWrittenInTheCardFormat) {
    const auto &data = card.folder("DATA");
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();

    const auto cases = name_cases();
    for (uint32_t i = 0; i < cases.size(); ++i) {
        const std::string &name = cases[i].name;
        SCOPED_TRACE(std::string(cases[i].why) + ": " + name);
        const uint32_t first = data.fc_start + i; // each earlier file took one cluster

        // The clock is read on both sides of the open and the write, so a run that crosses
        // midnight still matches one of the two dates.
        const time_t before = time(nullptr);
        int fd = CL_Marl_File_Open(dev.desc(), ("/DATA/" + name).c_str(), "w", 0, 0, 0);
        ASSERT_NE(fd, -1) << log.dump();
        ASSERT_EQ(CL_Marl_File_Write(dev.desc(), "0123456789", 10, fd), 10);
        const time_t after = time(nullptr);

        Entry open_entry = card.read_entry(data, i);
        EXPECT_EQ(entry_diff(open_entry, encode_entry(name, first, 0)), "") << "while open: size not committed";
        // The short entry is the last 32 bytes, from 96, so these are its FAT creation, access and
        // write dates at 96+16, 96+18 and 96+24. encode_entry is given no time, hence the separate
        // check.
        for (size_t off : {112, 114, 120}) {
            uint16_t d = get16(&open_entry[off]);
            EXPECT_TRUE(d == fat_date(before) || d == fat_date(after)) << "date at " << off << ": " << d;
        }

        ASSERT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
        // The close commits the size of the short entry; its deleted-marked
        // copies stay as they were made.
        Entry committed = encode_entry(name, first, 0);
        put32(&committed[124], 10);
        EXPECT_EQ(entry_diff(card.read_entry(data, i), committed), "") << "after close";
        // Times belong to the creation and are not touched by the close.
        Entry closed = card.read_entry(data, i);
        // Bytes 110 to 123 run from the creation time at 96+14 up to the size at 124, so they take
        // in all three dates above.
        EXPECT_TRUE(std::equal(open_entry.begin() + 110, open_entry.begin() + 124, closed.begin() + 110));
        EXPECT_EQ(card.fat(first), kEoc);
    }

    std::vector<std::string> want;
    for (const auto &c : cases)
        want.push_back(c.name);
    EXPECT_EQ(list_names(dev.desc(), "DATA"), want);

    // Names come back from the card exactly, also where a long name ends
    // on a slot boundary and the next slot is a deleted-marked copy.
    ASSERT_EQ(dev.close(), 0);
    // Cleared so that the dirty-entry line checked below can only come from the second mount.
    log.clear();
    Device again(card.path);
    ASSERT_EQ(again.open(), 0) << log.dump();
    EXPECT_EQ(list_names(again.desc(), "DATA"), want);
    EXPECT_TRUE(log.has("[INFO]extract_file_entry, dirty entry in file entry\n")) << log.dump();
    for (const auto &c : cases) {
        auto back = get_file(again.desc(), "DATA", c.name);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(std::string(back->begin(), back->end()), "0123456789") << c.name;
    }
}

TEST_F(EntryTest, CreationIsTracedWithTheSlotAndCluster) {
    const auto &data = card.folder("DATA");
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0);
    log.clear();
    ASSERT_NE(put_file(dev.desc(), "DATA", "traced_file.bin", pattern(300000, 8)), -1);
    const std::string fc = std::to_string(data.fc_start);
    // 300000 bytes need three clusters of 131072, so the file runs from fc_start to fc_start + 2.
    // The start line already knows the first cluster; the end line names the last.
    EXPECT_TRUE(log.has("[JEKT]+WR File, Folder:DATA, File:traced_file.bin, Start Clus:" + fc +
                        ", File Entry:0, hdr:0, tail:0, free:1023\n"))
        << log.dump();
    EXPECT_TRUE(log.has("[JEKT]-WR File, Folder:DATA, File:traced_file.bin, End Clus:" +
                        std::to_string(data.fc_start + 2) + ", File Entry:0, hdr:0, tail:0, free:1023\n"))
        << log.dump();
}

// Two checks refuse names: one that is too short is logged by setup_file_entry, one that is too
// long by CL_Marl_File_Open, and the latter for reading as well as writing.
TEST_F(EntryTest, NamesOutsideNineToThirtyNineCharactersAreRefused) {
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0);

    log.clear();
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "/DATA/abcdefgh", "w", 0, 0, 0), -1);
    EXPECT_TRUE(log.has("[ERROR]setup_file_entry, invalid file length:8\n")) << log.dump();
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "/DATA/a", "w", 0, 0, 0), -1);

    const std::string forty(40, 'n');
    for (const char *mode : {"w", "r"}) {
        SCOPED_TRACE(mode);
        log.clear();
        EXPECT_EQ(CL_Marl_File_Open(dev.desc(), ("/DATA/" + forty).c_str(), mode, 0, 0, 0), -1);
        // One line for one refused open: the log was cleared just before, and the 200-character
        // name is tried after this count.
        EXPECT_EQ(log.starting_with("[ERROR]CL_Marl_File_Open, file_name length is over limit, ").size(), 1u)
            << log.dump();
        EXPECT_EQ(CL_Marl_File_Open(dev.desc(), ("/DATA/" + std::string(200, 'n')).c_str(), mode, 0, 0, 0), -1);
    }
    EXPECT_TRUE(list_names(dev.desc(), "DATA").empty());

    // The refusals leave the folder usable.
    ASSERT_NE(put_file(dev.desc(), "DATA", "ninechars", pattern(7, 1)), -1) << log.dump();
    EXPECT_EQ(list_names(dev.desc(), "DATA"), std::vector<std::string>{"ninechars"});
    ASSERT_EQ(dev.close(), 0);
    Device again(card.path);
    ASSERT_EQ(again.open(), 0) << log.dump();
    EXPECT_EQ(list_names(again.desc(), "DATA"), std::vector<std::string>{"ninechars"});
}

} // namespace
} // namespace cardtest
