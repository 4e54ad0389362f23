// The catalogue of a folder on the PC.
#include "file_catalog.h"

#include "card_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace dashview;
namespace fs = std::filesystem;

namespace {

// Builds catalogues from real files in a temporary folder and checks which paths are found, how
// they are gathered into slots and what a rebuild or an emptying leaves behind. Files are laid
// down with touch() first and folder() turns a path into a drive selection; BuildCatalog() then
// reads the disk, so a file touched later shows only after another build. Expected paths come from
// at(), which joins with a single slash.
class FolderCatalogTest : public ::testing::Test {
protected:
    void touch(const std::string &rel) {
        fs::path p = fs::path(dir.path()) / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a build looks for it.
        std::ofstream(p) << "x";
    }
    DriveEntry folder(const std::string &path) const {
        DriveEntry e;
        e.displayName = path;
        e.kind = kDriveFolder;
        return e;
    }
    std::string at(const std::string &rel) const { return dir.path() + "/" + rel; }

    cardtest::TempDir dir;
    CFileCatalog catalog;
};

TEST_F(FolderCatalogTest, FindsRecordingsOnly) {
    touch("20191029_105636_AB_C1.mp4");
    touch("20191029_105636_AB_C2.MP4");
    touch("20191029_105636_AB_C4.mp4"); // channel 4
    touch("20191029_105636_AB_C1.jpg"); // snapshot
    touch("notes.mp4");
    touch("Day1/20191030_105636_AB_C1.mp4"); // a folder not named *.mp4 is not entered
    touch("old.mp4/20191028_105636_AB_C1.mp4");
    touch("old.mp4/deeper.mp4/20191027_105636_AB_C1.mp4");
    fs::create_directory(at("20191029_105636_AB_C3.mp4")); // a folder with a recording's name

    ASSERT_TRUE(catalog.BuildCatalog(folder(dir.path()), 0));
    // Descending byte order puts old.mp4 first, since "o" is above "2", and its subfolder before
    // its own file, since "d" is above "2".
    EXPECT_EQ(catalog.Paths(), (std::vector<std::string>{
                                   at("old.mp4/deeper.mp4/20191027_105636_AB_C1.mp4"),
                                   at("old.mp4/20191028_105636_AB_C1.mp4"),
                                   at("20191029_105636_AB_C2.MP4"),
                                   at("20191029_105636_AB_C1.mp4"),
                               }));
    // Four paths make three slots: the two under old.mp4 stand alone, while C2 and C1 share the
    // last one, where C2 fills index 1.
    ASSERT_EQ(catalog.GetCount(), 3);
    EXPECT_EQ(catalog.GetAt(2).strKey, "20191029_105636_AB");
    EXPECT_EQ(catalog.GetAt(2).nFiles, 2);
    EXPECT_EQ(catalog.GetAt(2).strPath[1], at("20191029_105636_AB_C2.MP4"));
    EXPECT_EQ(catalog.CardDevice(), nullptr);
}

TEST_F(FolderCatalogTest, TrailingSlashAddsNoDoubleSeparator) {
    touch("20191029_105636_AB_C1.mp4");
    catalog.BuildCatalog(folder(dir.path() + "/"), 0);
    EXPECT_EQ(catalog.Paths(), std::vector<std::string>{at("20191029_105636_AB_C1.mp4")});
}

// A PC folder called Brix is still a folder: the drive selection's kind, not
// the text, makes a card.
TEST_F(FolderCatalogTest, FolderNamedBrixIsScannedAsAFolder) {
    touch("Brix/20191029_105636_AB_C1.mp4");
    catalog.BuildCatalog(folder(at("Brix")), 0);
    EXPECT_EQ(catalog.GetCount(), 1);
    EXPECT_TRUE(catalog.FolderNames().empty());
}

TEST_F(FolderCatalogTest, EmptyOrMissingSourceGivesEmptyCatalogue) {
    EXPECT_TRUE(catalog.BuildCatalog(folder(dir.path()), 0));
    EXPECT_EQ(catalog.GetCount(), 0);
    touch("20191029_105636_AB_C1.mp4");
    // A build that finds something comes between the two empty ones, so the zero after the missing
    // folder shows that the old result was dropped.
    catalog.BuildCatalog(folder(dir.path()), 0);
    EXPECT_EQ(catalog.GetCount(), 1);
    EXPECT_TRUE(catalog.BuildCatalog(folder(at("missing")), 0));
    EXPECT_EQ(catalog.GetCount(), 0);
    EXPECT_TRUE(catalog.Paths().empty());
    EXPECT_EQ(catalog.SourceText(), at("missing"));
}

TEST_F(FolderCatalogTest, EmptyingKeepsTheSource) {
    touch("20191029_105636_AB_C1.mp4");
    // 1 rather than the 0 of the other tests, so that a kind reset by Empty() would show.
    catalog.BuildCatalog(folder(dir.path()), 1);
    catalog.Empty();
    EXPECT_EQ(catalog.GetCount(), 0);
    EXPECT_TRUE(catalog.Paths().empty());
    EXPECT_EQ(catalog.SourceText(), dir.path());
    EXPECT_EQ(catalog.SourceKind(), 1);
}

} // namespace
