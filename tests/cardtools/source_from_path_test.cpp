// The source named on the command line, with the real card library.
// The card library's headers come before Qt's, whose `slots` keyword
// would clash with a record field.
#include "recording_card.h"

#include "source_from_path.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace dashview;

namespace {

class SourceFromPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        res::SetLanguage(res::LANG_ENGLISH);
        ASSERT_EQ(CL_Marl_Start(), 0);
    }
    void TearDown() override { CL_Marl_Stop(); }

    std::string MakeCard(const std::string &name) {
        const std::string path = dir.file(name);
        dashview_test::make_recording_card(path);
        // As a new process would meet it: nothing of the card kept in the library.
        CL_Marl_Stop();
        CL_Marl_Start();
        return path;
    }
    std::string MakeFile(const std::string &name, size_t bytes, char fill) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
        return path;
    }

    cardtest::TempDir dir;
};

TEST_F(SourceFromPathTest, FolderGivesFolderEntryWithoutTrailingSlash) {
    for (const std::string &given : {dir.path(), dir.path() + "/", dir.path() + "//", dir.path() + "/./"}) {
        SCOPED_TRACE(given);
        QString error;
        const std::optional<SourceChoice> c = SourceFromPath(given, &error);
        ASSERT_TRUE(c) << error.toStdString();
        EXPECT_EQ(c->entry.kind, kDriveFolder);
        EXPECT_EQ(c->entry.displayName, dir.path());
        EXPECT_EQ(c->isDrive, 0);
    }
}

TEST_F(SourceFromPathTest, RootFolderStaysSlash) {
    const std::optional<SourceChoice> c = SourceFromPath("/", nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.displayName, "/");
}

TEST_F(SourceFromPathTest, CardImageGivesCardEntry) {
    const std::string image = MakeCard("card.img");
    QString error;
    const std::optional<SourceChoice> c = SourceFromPath(image, &error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->entry.kind, kDriveCard);
    EXPECT_EQ(c->entry.devicePath, image);
    EXPECT_EQ(c->entry.rootPath, image);
    EXPECT_EQ(c->entry.displayName, image + "/Brix");
    EXPECT_EQ(c->isDrive, 1);
}

TEST_F(SourceFromPathTest, CardImageNamedThroughDotsIsNamedPlainly) {
    // The text becomes the catalogue's source prefix: it must be the plain path.
    const std::string image = MakeCard("card.img");
    std::filesystem::create_directory(dir.file("sub"));
    const std::optional<SourceChoice> c = SourceFromPath(dir.path() + "/./sub/../card.img", nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.devicePath, image);
    EXPECT_EQ(c->entry.displayName, image + "/Brix");
}

struct Refusal {
    const char *name;
    std::string path;    // relative to the test folder unless absolute
    std::string message; // %1 replaced by the full path
};

TEST_F(SourceFromPathTest, RefusesWhatIsNoSource) {
    MakeFile("zeros.img", 1 << 20, '\0');
    MakeFile("notes.txt", 100, 'x');
    const std::vector<Refusal> cases = {
        {"image without the card file system", "zeros.img", "The file %1 holds no dashcam card file system."},
        {"text file", "notes.txt", "The file %1 holds no dashcam card file system."},
        {"empty file", "empty.img", "The file %1 holds no dashcam card file system."},
        {"missing path", "gone/card.img", "%1 does not exist."},
        {"character device", "/dev/null", "The file %1 holds no dashcam card file system."},
    };
    MakeFile("empty.img", 0, 'x');
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.name);
        const std::string path = r.path.front() == '/' ? r.path : dir.file(r.path);
        QString error;
        EXPECT_FALSE(SourceFromPath(path, &error));
        EXPECT_EQ(error.toStdString(),
                  QString::fromStdString(r.message).arg(QString::fromStdString(path)).toStdString());
    }
    QString error;
    EXPECT_FALSE(SourceFromPath("", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Any block device of the machine, for what is told before it is opened.
std::string SomeBlockDevice() {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/dev", ec))
        if (!entry.is_symlink(ec) && entry.is_block_file(ec))
            return entry.path().string();
    return {};
}

// Refused access is told by what gives it: the udev rule for a card
// reader, the owner for an image file. Nothing is read meanwhile.
TEST_F(SourceFromPathTest, RefusedAccessTellsHowToGetIt) {
    struct Case {
        std::string path;
        const char *start; // the message's start, %1 = path
    };
    std::vector<Case> cases = {{MakeCard("card.img"), "You may not read the file %1: its owner"}};
    if (const std::string device = SomeBlockDevice(); !device.empty())
        cases.push_back({device, "Dashview may not open %1: a card opens once Dashview's package is installed"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        SourceProbes probes;
        int cardChecks = 0;
        probes.readError = [](const std::string &) { return EACCES; };
        probes.isCard = [&](const std::string &) { return ++cardChecks, 1; };
        QString error;
        EXPECT_FALSE(SourceFromPath(c.path, &error, probes));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.start).arg(QString::fromStdString(c.path))))
            << error.toStdString();
        EXPECT_EQ(cardChecks, 0);
    }
}

} // namespace
