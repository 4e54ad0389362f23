// One verified copy from a source in memory: the bytes, the checksum file as
// sha256sum reads it, and nothing left behind by any failure.
#include "backup_copy.h"
#include "backup_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace dashview::backup;
using backuptest::Folder;

namespace {

// Hands out its bytes in order from at_ and can be told to fail or fall short at a chosen offset.
// Both faults are off while their offset is negative.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    int64_t Read(void *buffer, size_t size) override {
        // The end of the requested range is tested before the size is cut to what is left, so a
        // request that merely reaches past the offset fails, even if the bytes before it exist.
        if (failAt_ >= 0 && int64_t(at_ + size) > failAt_)
            return -1;
        if (shortAt_ >= 0 && int64_t(at_ + size) > shortAt_)
            size /= 2;
        // Near the end the read gives what is left, and then 0. at_ never passes the size, so the
        // subtraction cannot wrap.
        size = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, size);
        at_ += size;
        return int64_t(size);
    }
    int64_t failAt_ = -1;  // reads that reach past this offset fail
    int64_t shortAt_ = -1; // ... or come back short

private:
    std::vector<unsigned char> bytes_;
    size_t at_ = 0;
};

// A small chunk lets files of a few kilobytes take several rounds of the copy.
constexpr size_t kChunk = 4096;

CopyOptions Small() {
    CopyOptions o;
    o.chunk = kChunk;
    return o;
}

class BackupCopy : public ::testing::Test {
protected:
    std::string Dest(const std::string &name = "copy.mp4") const { return dir.Path(name); }
    Folder dir;
};

// The sizes sit on both sides of a chunk boundary, with an empty file and one of several chunks
// plus a remainder.
TEST_F(BackupCopy, CopiesEverySizeWholeAndSha256sumAgrees) {
    for (size_t size : {size_t(0), size_t(1), kChunk - 1, kChunk, kChunk + 1, 5 * kChunk + 17}) {
        SCOPED_TRACE(size);
        // Each size gets a fresh folder, because without replace a second copy.mp4 would end in
        // kExists.
        Folder out;
        const auto bytes = backuptest::Pattern(size, uint32_t(size));
        MemorySource source(bytes);
        std::vector<uint64_t> progress;
        CopyOptions options = Small();
        options.progress = [&](uint64_t done, uint64_t total) {
            EXPECT_EQ(total, size);
            progress.push_back(done);
        };
        const CopyResult r = CopyVerified(source, out.Path("copy.mp4"), options);
        ASSERT_EQ(r.status, CopyStatus::kOk) << DescribeCopyStatus(r.status);
        EXPECT_EQ(r.bytes, size);
        EXPECT_TRUE(backuptest::ReadFile(out.Path("copy.mp4")) == bytes);
        // The line is the digest, two spaces and the bare file name. With no folder in it, the
        // check works wherever the pair of files is moved.
        EXPECT_EQ(backuptest::ReadText(out.Path("copy.mp4.sha256")), r.sha256 + "  copy.mp4\n");
        EXPECT_EQ(backuptest::Sha256sumCheck(out.path(), "copy.mp4.sha256"), "copy.mp4: OK\n");
        // One call for each chunk, rounded up: 0 bytes give none, 4096 give one, 4097 give two,
        // and 5 * 4096 + 17 give six.
        EXPECT_EQ(progress.size(), (size + kChunk - 1) / kChunk);
        // An empty file reports no progress, and back() on an empty vector is undefined.
        if (!progress.empty()) {
            EXPECT_EQ(progress.back(), size);
        }
        // Names lists hidden files too, so a leftover temporary file would show here.
        EXPECT_EQ(out.Names(), (std::vector<std::string>{"copy.mp4", "copy.mp4.sha256"}));
    }
}

// The digest of "abc" is a published SHA-256 test value, so this check does not lean on the
// sha256sum program.
TEST_F(BackupCopy, DigestIsSha256) {
    MemorySource source({'a', 'b', 'c'});
    const CopyResult r = CopyVerified(source, Dest(), Small());
    EXPECT_EQ(r.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(BackupCopy, NamesSha256sumMustEscapeAreCheckedToo) {
    for (const std::string name : {"back\\slash.mp4", "new\nline.mp4", "car\riage.mp4"}) {
        Folder out;
        MemorySource source(backuptest::Pattern(100, 3));
        ASSERT_EQ(CopyVerified(source, out.Path(name), Small()).status, CopyStatus::kOk);
        // sha256sum escapes such names in its own output, so the test looks for the verdict
        // instead of comparing the whole line.
        const std::string check = backuptest::Sha256sumCheck(out.path(), name + kChecksumSuffix);
        EXPECT_NE(check.find(": OK\n"), std::string::npos) << check;
        EXPECT_EQ(check.find("FAILED"), std::string::npos) << check;
    }
}

// Either name being taken must stop the copy. The folder must still hold just that one file, so no
// half of a new pair may appear beside it.
TEST_F(BackupCopy, AnExistingFileOrChecksumIsNeverTouched) {
    for (const std::string taken : {"copy.mp4", "copy.mp4.sha256"}) {
        Folder out;
        backuptest::WriteText(out.Path(taken), "older evidence");
        MemorySource source(backuptest::Pattern(100, 1));
        EXPECT_EQ(CopyVerified(source, out.Path("copy.mp4"), Small()).status, CopyStatus::kExists) << taken;
        EXPECT_EQ(backuptest::ReadText(out.Path(taken)), "older evidence");
        EXPECT_EQ(out.Names(), std::vector<std::string>{taken});
    }
    // A dangling link is a name taken as well: following it would write elsewhere.
    Folder out;
    // The link's target does not exist, so a check that follows links would take the name for
    // free. The target would lie in dir, which must stay empty.
    ASSERT_EQ(::symlink(dir.Path("elsewhere").c_str(), out.Path("copy.mp4").c_str()), 0);
    MemorySource source(backuptest::Pattern(100, 1));
    EXPECT_EQ(CopyVerified(source, out.Path("copy.mp4"), Small()).status, CopyStatus::kExists);
    EXPECT_TRUE(dir.Names().empty());
}

// Both old files must go together: a new recording beside an old checksum would fail the check.
TEST_F(BackupCopy, ReplaceOverwritesBothFiles) {
    backuptest::WriteText(Dest(), "old");
    backuptest::WriteText(Dest() + kChecksumSuffix, "old");
    MemorySource source(backuptest::Pattern(300, 9));
    CopyOptions options = Small();
    options.replace = true;
    ASSERT_EQ(CopyVerified(source, Dest(), options).status, CopyStatus::kOk);
    EXPECT_TRUE(backuptest::ReadFile(Dest()) == backuptest::Pattern(300, 9));
    EXPECT_EQ(backuptest::Sha256sumCheck(dir.path(), "copy.mp4.sha256"), "copy.mp4: OK\n");
}

TEST_F(BackupCopy, FailuresInTheMiddleLeaveNothing) {
    struct Case {
        const char *what;
        int64_t failAt, shortAt;
        bool cancel;
        CopyStatus status;
    };
    // With reads of 4096 bytes, the first two end at 8192 and pass; the third ends at 12288, past
    // 8202, and fails. For the short read the limit is 12288, so the fourth read is the first to
    // be halved. It counts as a read failure because the file is not at its end.
    const Case cases[] = {
        {"read error", 2 * kChunk + 10, -1, false, CopyStatus::kReadFailed},
        {"short read", -1, 3 * kChunk, false, CopyStatus::kReadFailed},
        {"cancel", -1, -1, true, CopyStatus::kCancelled},
    };
    for (const Case &c : cases) {
        Folder out;
        MemorySource source(backuptest::Pattern(6 * kChunk, 5));
        source.failAt_ = c.failAt;
        source.shortAt_ = c.shortAt;
        CopyOptions options = Small();
        uint64_t reached = 0;
        options.progress = [&](uint64_t done, uint64_t) { reached = done; };
        // Cancelling depends on what progress last reported, so it starts only after two chunks
        // are done.
        options.cancelled = [&] { return c.cancel && reached >= 2 * kChunk; };
        const CopyResult r = CopyVerified(source, out.Path("copy.mp4"), options);
        EXPECT_EQ(r.status, c.status) << c.what;
        // An empty folder would also result from a copy that never began, so the test demands that
        // two chunks were reached.
        EXPECT_GE(reached, 2 * kChunk) << c.what << ": stopped in the middle, not before";
        EXPECT_TRUE(out.Names().empty()) << c.what << ": " << ::testing::PrintToString(out.Names());
    }
}

// The parent folder does not exist, and the copy must not create it.
TEST_F(BackupCopy, AFolderThatRefusesNewFilesIsACreateFailure) {
    MemorySource source(backuptest::Pattern(10, 1));
    EXPECT_EQ(CopyVerified(source, dir.Path("missing/copy.mp4"), Small()).status, CopyStatus::kCreateFailed);
}

TEST_F(BackupCopy, NoSpaceWhenFreeBytesAreNotMoreThanTheSize) {
    const int64_t free = FreeBytes(dir.path());
    ASSERT_GT(free, 0);
    // A stand-in that claims the whole free space: not one byte is written.
    class Huge : public ByteSource {
    public:
        explicit Huge(uint64_t size) : size_(size) {}
        uint64_t Size() const override { return size_; }
        // Any attempt to read would give kReadFailed, so kNoSpace below shows that the size was
        // judged first.
        int64_t Read(void *, size_t) override { return -1; }
        uint64_t size_;
    } huge(uint64_t(free) + (64u << 20));
    const CopyResult r = CopyVerified(huge, Dest(), Small());
    EXPECT_EQ(r.status, CopyStatus::kNoSpace);
    EXPECT_TRUE(dir.Names().empty());
}

} // namespace
