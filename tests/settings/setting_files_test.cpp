// The setting files on a card: exact sizes, defaults' bytes, reserved fields
// and tails carried through, the time file, on an image through mtools and
// on the mounted FAT32 partition of a loop device.
#include "fat_card.h"
#include "setting_files.h"
#include "setting_root.h"
#include "setup_fields.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

using namespace dashview;
using settings_test::FatCard;

namespace {

// Picks which device path SettingFilesTest hands to StoreForSource: the image itself, or the loop
// device whose partition is mounted.
enum class Backend { MtoolsImage, MountedLoop };

// Runs its tests once per Backend. Tests write and read through store_, which Open binds to a
// freshly made card, so no test sees files left by another.
class SettingFilesTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { Open(true); }

    // Replaces card_ and then store_, so a test may call it again for a different card. The ASSERT
    // and GTEST_SKIP macros return from this function alone: after SetUp gtest itself leaves out
    // the test body, but a test that calls Open must check for a skip or failure before using
    // store_.
    void Open(bool withSetting) {
        card_ = std::make_unique<FatCard>(withSetting);
        ASSERT_TRUE(card_->ok()) << "cannot make the card image (mkfs.fat, mtools)";
        SettingSource source{SettingSource::Card, card_->image(), {}};
        if (GetParam() == Backend::MountedLoop) {
            std::string why;
            mountPoint_ = card_->Mount(&why);
            if (mountPoint_.empty())
                GTEST_SKIP() << "mounted FAT32 partition not available: " << why;
            source.devicePath = card_->loop();
        }
        store_ = StoreForSource(source);
        ASSERT_TRUE(store_);
        if (GetParam() == Backend::MountedLoop) {
            // Without this check a store that fell back to reading the device through mtools would
            // pass the same tests, and the mounted path would go untested.
            ASSERT_EQ(store_->Where().toStdString(), mountPoint_ + "/SETTING") << "the mount, not mtools";
        }
    }

    // A missing file gives a nine-byte marker rather than an empty array, so it can't be mistaken
    // for a file that exists with no bytes.
    QByteArray Bytes(const QString &name) { return store_->Read(name).value_or(QByteArray("<missing>")); }

    std::unique_ptr<FatCard> card_;
    std::string mountPoint_;
    std::unique_ptr<SettingStore> store_;
};

// Sets padding as well as fields to one byte value, so that a structure nobody wrote to can be
// recognised afterwards.
RecordSetup Filled(uint8_t byte) {
    RecordSetup setup;
    std::memset(&setup, byte, sizeof(setup));
    return setup;
}

TEST_P(SettingFilesTest, DefaultsWrittenToANewFileHaveTheDashcamsBytes) {
    RecordSetup record{};
    DefaultRecordSetup(&record);
    ASSERT_TRUE(SaveRecordSetup(store_.get(), record));
    const QByteArray rec = Bytes(kRecordSetupFile);
    ASSERT_EQ(rec.size(), 148);
    // Numbers are compared as stored, low byte first, so these four bytes are 3. The explicit
    // length is needed because a literal with zeros in it would otherwise end at the first one.
    EXPECT_EQ(rec.mid(0, 4), QByteArray("\x03\0\0\0", 4));
    EXPECT_EQ(rec.mid(68, 4), QByteArray("\x08\0\0\0", 4));
    // Six bytes are five characters and the terminator, so the comparison also proves that the
    // text is ended within its field.
    EXPECT_EQ(rec.mid(96, 6), QByteArray("0.001\0", 6));
    EXPECT_EQ(rec.mid(107, 6), QByteArray("RK217\0", 6));
    EXPECT_EQ(rec.mid(124, 6), QByteArray("ZAMRO\0", 6));
    EXPECT_EQ(rec.mid(144, 4), QByteArray("\0\0\0\0", 4));

    NetworkSetup network{};
    DefaultNetworkSetup(&network);
    ASSERT_TRUE(SaveNetworkSetup(store_.get(), network));
    const QByteArray net = Bytes(kNetworkSetupFile);
    ASSERT_EQ(net.size(), 664);
    EXPECT_EQ(net.mid(600, 4), QByteArray("\x01\0\0\0", 4));
    EXPECT_EQ(net.mid(652, 4), QByteArray("\x02\0\0\0", 4));
}

TEST_P(SettingFilesTest, OnlyFilesOfTheExactSizeAreRead) {
    struct Case {
        QString name;
        int size;
        bool read;
    };
    // One byte short, one byte long and empty are refused; the exact size of either structure is
    // accepted. Each WriteNew replaces what the case before it left under the same name.
    const Case cases[] = {{kRecordSetupFile, 147, false},  {kRecordSetupFile, 149, false},
                          {kRecordSetupFile, 0, false},    {kRecordSetupFile, 148, true},
                          {kNetworkSetupFile, 663, false}, {kNetworkSetupFile, 664, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " of " + std::to_string(c.size));
        ASSERT_TRUE(store_->WriteNew(c.name, QByteArray(c.size, '\x07')));
        // The filler 0x55 differs from the 0x07 in the file, so the first byte alone tells whether
        // the load touched the structure.
        RecordSetup record = Filled(0x55);
        NetworkSetup network;
        std::memset(&network, 0x55, sizeof(network));
        const bool read = c.name == kRecordSetupFile ? LoadRecordSetup(store_.get(), &record)
                                                     : LoadNetworkSetup(store_.get(), &network);
        EXPECT_EQ(read, c.read);
        const uint8_t first = c.name == kRecordSetupFile ? reinterpret_cast<uint8_t *>(&record)[0]
                                                         : reinterpret_cast<uint8_t *>(&network)[0];
        EXPECT_EQ(first, c.read ? 0x07 : 0x55) << "a refused file leaves the structure as it was";
    }
}

TEST_P(SettingFilesTest, ReservedFieldsPaddingAndALongerFilesTailAreKept) {
    QByteArray file(200, '\0');
    // Each byte holds its own index, 0 to 199, so a byte that was shifted, cleared or taken from
    // elsewhere shows up as a wrong value.
    for (int i = 0; i < file.size(); ++i)
        file[i] = char(i);
    // Bytes 72 to 75 give up the index pattern for a plain 5, which can then be checked by name in
    // the loaded structure.
    std::memcpy(file.data() + 72, "\x05\0\0\0", 4); // reservedRec72
    ASSERT_TRUE(store_->WriteNew(kRecordSetupFile, file));
    RecordSetup record{};
    // A longer file is no setting file to load, but saving over it keeps its tail.
    EXPECT_FALSE(LoadRecordSetup(store_.get(), &record));
    // Loading needs exactly 148 bytes, so the head of the same data is loaded first; the 200-byte
    // file goes back in place before the save, which then has a tail to keep.
    ASSERT_TRUE(store_->WriteNew(kRecordSetupFile, file.left(148)));
    ASSERT_TRUE(LoadRecordSetup(store_.get(), &record));
    EXPECT_EQ(record.reservedRec72, 5);
    ASSERT_TRUE(store_->WriteNew(kRecordSetupFile, file));
    // The only field changed, stored in the first four bytes. They held 0, 1, 2, 3 and must become
    // 1, 0, 0, 0, while bytes 4 to 199 stay as written.
    record.qualityDriving = 1;
    ASSERT_TRUE(SaveRecordSetup(store_.get(), record));
    const QByteArray saved = Bytes(kRecordSetupFile);
    ASSERT_EQ(saved.size(), 200);
    EXPECT_EQ(saved.mid(0, 4), QByteArray("\x01\0\0\0", 4));
    EXPECT_EQ(saved.mid(4, 144), file.mid(4, 144)) << "reserved field, padding and bytes after terminators";
    EXPECT_EQ(saved.mid(148), file.mid(148)) << "the tail past 148 bytes";
}

TEST_P(SettingFilesTest, TimeFileIsFiftyBytesWrittenAnew) {
    // Starts from a longer file, so that leftover bytes would show. Unlike the setup files, the
    // time file must not keep its tail: 19 characters and 31 zeros make exactly 50 bytes.
    ASSERT_TRUE(store_->WriteNew(kTimeFile, QByteArray(80, 'x')));
    ASSERT_TRUE(SaveTimeFile(store_.get(), QDate(2017, 3, 9), QTime(14, 5, 0)));
    EXPECT_EQ(Bytes(kTimeFile), QByteArray("2017 03 09 14 05 00") + QByteArray(31, '\0'));
    EXPECT_EQ(LoadTimeFile(store_.get()), QDateTime(QDate(2017, 3, 9), QTime(14, 5, 0)));
    ASSERT_TRUE(store_->WriteNew(kTimeFile, QByteArray()));
    EXPECT_FALSE(LoadTimeFile(store_.get())) << "an empty time file is a missing one";
}

TEST_P(SettingFilesTest, WithoutTheSettingFolderNothingIsReadOrCreated) {
    // SetUp has already opened a card with SETTING; this swaps it for one without.
    Open(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    RecordSetup record{};
    DefaultRecordSetup(&record);
    EXPECT_FALSE(LoadRecordSetup(store_.get(), &record));
    EXPECT_FALSE(SaveRecordSetup(store_.get(), record));
    EXPECT_FALSE(SaveTimeFile(store_.get(), QDate(2020, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(store_->Read(kRecordSetupFile)) << "the folder must not have been created";
}

// The lambda names the runs after their backend, so a failure reads as MtoolsImage or MountedLoop
// instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Backends, SettingFilesTest, ::testing::Values(Backend::MtoolsImage, Backend::MountedLoop),
                         [](const auto &info) {
                             return info.param == Backend::MtoolsImage ? std::string("MtoolsImage")
                                                                       : std::string("MountedLoop");
                         });

TEST(SettingRootTest, SourcesWithoutACardGiveNoStoreSoTheUserIsAsked) {
    QTemporaryDir dir;
    EXPECT_FALSE(StoreForSource({SettingSource::None, {}, {}}));
    EXPECT_FALSE(StoreForSource({SettingSource::Folder, {}, dir.path().toStdString()})) << "no SETTING inside";
    EXPECT_FALSE(StoreForChosenFolder("/")) << "never the system disk's root";
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("SETTING")));
    // The same source that gave no store above gives one now; the folder SETTING is the only
    // difference.
    auto store = StoreForSource({SettingSource::Folder, {}, dir.path().toStdString()});
    ASSERT_TRUE(store);
    // Where() gives the path with symbolic links resolved, so the expected path must be made
    // canonical too.
    EXPECT_EQ(store->Where(), QDir(dir.path()).canonicalPath() + QStringLiteral("/SETTING"));
    const QString blank = dir.filePath(QStringLiteral("blank.img"));
    QFile file(blank);
    // Growing an empty file to 1 MiB gives only zeros, hence no partition table to find a FAT32
    // partition in.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(1 << 20));
    file.close();
    EXPECT_FALSE(StoreForSource({SettingSource::Card, blank.toStdString(), {}})) << "no FAT32 partition";
}

TEST(SetupFieldsTest, StoredIndexesAreShownClamped) {
    struct Case {
        int32_t stored;
        int count;
        int from1, from0;
    };
    // With three choices, a stored 3 counted from 1 is index 2; counted from 0 it is past the end
    // and is held at 2. Zero counted from 1 shows the first choice, yet -1 shows the last one in
    // both countings.
    const Case cases[] = {{0, 3, 0, 0},  {1, 3, 0, 1}, {3, 3, 2, 2},     {7, 3, 2, 2},
                          {-1, 3, 2, 2}, {9, 5, 4, 4}, {40, 40, 39, 39}, {4, 4, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " of " + std::to_string(c.count));
        EXPECT_EQ(ShownFrom1(c.stored, c.count), c.from1);
        EXPECT_EQ(ShownFrom0(c.stored, c.count), c.from0);
    }
}

TEST(SetupFieldsTest, TextsEndAtTheirTerminatorOrFieldAndKeepTheBytesAfterIt) {
    char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(FieldText(field), "abcdef") << "a full field has no terminator";
    SetFieldText(field, "xy");
    // The terminator takes the place of the c, and d, e and f stay as they were.
    EXPECT_EQ(std::string(field, 6), std::string("xy\0def", 6));
    SetFieldText(field, "한국"); // 6 bytes: only one character fits with its terminator
    // Five bytes would fit before the terminator, but cutting there would split the second
    // three-byte character, so the text ends after the first.
    EXPECT_EQ(FieldText(field), "한");
}

} // namespace
