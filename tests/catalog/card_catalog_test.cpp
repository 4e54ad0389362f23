// The catalogue of a card, listed through the card library.
#include "file_catalog.h"

#include "recording_card.h"

#include <jekt.h>

#include <gtest/gtest.h>

using namespace dashview;

namespace {

std::string name(int minute, int channel) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "20191029_10%02d00_AB_C%d.mp4", minute, channel);
    return buf;
}

class CardCatalogTest : public dashview_test::RecordingCardTest {
protected:
    DriveEntry card() const {
        DriveEntry e;
        e.displayName = source();
        e.rootPath = image();
        e.devicePath = image();
        e.kind = kDriveCard;
        return e;
    }
    // The test's own device must not hold the card while the catalogue opens it.
    void release_card() { device->close(); }

    CFileCatalog catalog;
};

TEST_F(CardCatalogTest, PagesThroughFoldersOfMoreThanOneBatch) {
    // 35 slots of two channels: 70 files, three listing calls.
    for (int m = 0; m < 35; ++m)
        for (int c = 1; c <= 2; ++c)
            put("DRIVING", name(m, c), cardtest::pattern(10, uint32_t(m * 3 + c)));
    put("EVENT", name(0, 1), cardtest::pattern(10, 1));
    release_card();

    ASSERT_TRUE(catalog.BuildCatalog(card(), 1));
    EXPECT_NE(catalog.CardDevice(), nullptr);
    EXPECT_EQ(catalog.FolderNames(), (std::vector<std::string>{"DRIVING", "EVENT", "PARKED", "PHOTO"}));
    ASSERT_EQ(catalog.Paths().size(), 71u);
    EXPECT_EQ(catalog.Paths().front(), source() + "/EVENT/" + name(0, 1));
    EXPECT_EQ(catalog.Paths()[1], source() + "/DRIVING/" + name(34, 2));
    EXPECT_EQ(catalog.Paths().back(), source() + "/DRIVING/" + name(0, 1));
    ASSERT_EQ(catalog.GetCount(), 36);
    // The same key in EVENT and DRIVING gives two entries.
    EXPECT_EQ(catalog.GetAt(0).strPath[0], source() + "/EVENT/" + name(0, 1));
    EXPECT_EQ(catalog.GetAt(0).nFiles, 1);
    const CGroupFile &last = catalog.GetAt(35);
    EXPECT_EQ(last.strKey, "20191029_100000_AB");
    EXPECT_EQ(last.strPath[0], source() + "/DRIVING/" + name(0, 1));
    EXPECT_EQ(last.strPath[1], source() + "/DRIVING/" + name(0, 2));
    EXPECT_EQ(last.strPath[2], "");
    EXPECT_EQ(last.nFiles, 2);
}

TEST_F(CardCatalogTest, ShortAndOddNamesAreSkipped) {
    put("DRIVING", "short_C1.mp4", cardtest::pattern(10, 1));
    put("DRIVING", "20191029_105636_AB", cardtest::pattern(10, 2));
    put("DRIVING", name(5, 1), cardtest::pattern(10, 3));
    put("PHOTO", "20191029_105636_AB_C1.jpg", cardtest::pattern(10, 4));
    release_card();

    ASSERT_TRUE(catalog.BuildCatalog(card(), 1));
    EXPECT_EQ(catalog.Paths().size(), 4u);
    ASSERT_EQ(catalog.GetCount(), 2);
    EXPECT_EQ(catalog.GetAt(0).strPath[0], source() + "/PHOTO/20191029_105636_AB_C1.jpg");
    EXPECT_EQ(catalog.GetAt(1).strPath[0], source() + "/DRIVING/" + name(5, 1));
}

TEST_F(CardCatalogTest, DeviceStaysOpenUntilTheNextScanOrTheEnd) {
    put("DRIVING", name(1, 1), cardtest::pattern(10, 1));
    release_card();

    ASSERT_TRUE(catalog.BuildCatalog(card(), 1));
    stDEV_DESC *first = catalog.CardDevice();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->partition, 0u);
    // Readable through the kept device.
    EXPECT_EQ(cardtest::get_file(first, "DRIVING", name(1, 1)), cardtest::pattern(10, 1));

    // A second scan closes the first device before opening its own; a folder
    // scan closes it too, so the folder's files are never looked up on the card.
    ASSERT_TRUE(catalog.BuildCatalog(card(), 1));
    ASSERT_NE(catalog.CardDevice(), nullptr);
    EXPECT_EQ(catalog.GetCount(), 1);
    DriveEntry folder;
    folder.displayName = dir.path();
    catalog.BuildCatalog(folder, 0);
    EXPECT_EQ(catalog.CardDevice(), nullptr);

    catalog.CloseCardDevice();
    EXPECT_EQ(catalog.CardDevice(), nullptr);
    // Closed for real: the card opens again from scratch.
    ASSERT_EQ(device->open(), 0);
}

// Opening a card reads the head of every file the catalogue may call cut; on
// a card only the files it lists as never closed qualify, so a card of
// thousands of recordings lists without reading them.
TEST_F(CardCatalogTest, OnlyFilesTheCardListsAsNeverClosedMayBeCut) {
    put("DRIVING", name(1, 1), cardtest::pattern(5000, 1));
    const cardtest::Bytes cut = cardtest::pattern(70000, 2);
    const std::string cutName = "/DRIVING/" + name(2, 1);
    const int fd = CL_Marl_File_Open(dev(), cutName.c_str(), "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(dev(), cut.data(), int(cut.size()), fd), int(cut.size()));
    // The power goes: the file is never closed.
    CL_Marl_Stop();
    ASSERT_EQ(CL_Marl_Start(), 0);
    device.reset();

    ASSERT_TRUE(catalog.BuildCatalog(card(), 1));
    ASSERT_EQ(catalog.Paths().size(), 2u);
    EXPECT_TRUE(catalog.MayBeCut(source() + cutName));
    EXPECT_FALSE(catalog.MayBeCut(source() + "/DRIVING/" + name(1, 1)));

    // A folder's files can only be told by their bytes.
    DriveEntry folder;
    folder.displayName = folder.rootPath = dir.path();
    folder.kind = kDriveFolder;
    ASSERT_TRUE(catalog.BuildCatalog(folder, 0));
    EXPECT_TRUE(catalog.MayBeCut(dir.file("any.mp4")));
}

TEST_F(CardCatalogTest, UnreadableCardGivesEmptyCatalogue) {
    release_card();
    DriveEntry bad = card();
    bad.devicePath = dir.file("no-such.img");
    ASSERT_TRUE(catalog.BuildCatalog(bad, 1));
    EXPECT_EQ(catalog.CardDevice(), nullptr);
    EXPECT_EQ(catalog.GetCount(), 0);
    EXPECT_TRUE(catalog.Paths().empty());
}

} // namespace
