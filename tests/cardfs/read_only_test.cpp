// Cards opened read-only: nothing reaches the device, and what a repairing
// open would show (a never-closed recording with its recovered size, its
// bytes) is shown all the same.
#include "card_image.h"
#include "loop_device.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace cardtest {
namespace {

constexpr int kReadOnly = JEKT_OPEN_READONLY;
const char *const kFolders[] = {"DATA", "PHOTO"};

std::string sha256(const std::string &path) {
    auto [status, out] = run({"sha256sum", path});
    EXPECT_EQ(status, 0) << "sha256sum " << path;
    return out.substr(0, 64);
}

// Everything a reader learns from a card: the listings before and after
// every file was read, and the files' bytes.
struct Seen {
    std::vector<std::string> listed_first, listed_after;
    std::vector<Bytes> contents;
    bool operator==(const Seen &) const = default;
};

std::vector<std::string> listing(stDEV_DESC *dev) {
    std::vector<std::string> lines;
    for (const char *folder : kFolders)
        for (const auto &info : list_files(dev, folder))
            lines.push_back(std::string(folder) + "/" + info_name(info) + " " + std::to_string(info_size(info)));
    return lines;
}

Seen read_everything(const std::string &path, int flags) {
    Seen seen;
    Device dev(path);
    EXPECT_EQ(dev.open(flags), 0) << path;
    if (!dev.is_open())
        return seen;
    seen.listed_first = listing(dev.desc());
    for (const char *folder : kFolders)
        for (const auto &name : list_names(dev.desc(), folder)) {
            auto bytes = get_file(dev.desc(), folder, name);
            EXPECT_TRUE(bytes.has_value()) << folder << "/" << name;
            seen.contents.push_back(bytes.value_or(Bytes{}));
        }
    seen.listed_after = listing(dev.desc());
    EXPECT_EQ(dev.close(), 0);
    return seen;
}

// A card whose power went while a recording was written: its chain is not
// closed and its entry has no size. A copy of it is opened the ordinary,
// repairing way to know what a reader must see.
class ReadOnlyTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
        {
            Device dev(card.path);
            ASSERT_EQ(dev.open(), 0) << log.dump();
            ASSERT_NE(put_file(dev.desc(), "PHOTO", "closed_photo.jpg", pattern(200000, 7)), -1);
            int fd = CL_Marl_File_Open(dev.desc(), "/DATA/power_was_lost.mp4", "w", 0, 0, 0);
            ASSERT_NE(fd, -1);
            ASSERT_EQ(CL_Marl_File_Write(dev.desc(), written.data(), int(written.size()), fd), int(written.size()));
            fresh_session(); // the power goes: nothing is closed
        }
        ASSERT_EQ(run({"cp", "--sparse=always", card.path, image_path("repaired.img")}).first, 0);
        repaired = read_everything(image_path("repaired.img"), 0);
        fresh_session();
        ASSERT_NE(sha256(image_path("repaired.img")), sha256(card.path)) << "the ordinary open repaired nothing";
        ASSERT_EQ(repaired.listed_after.size(), 2u);
        ASSERT_EQ(repaired.listed_after[0], "DATA/power_was_lost.mp4 393216");
    }

    const Bytes written = pattern(300000, 41);
    Card card;
    Seen repaired;
};

TEST_F(ReadOnlyTest, SeesWhatARepairingOpenSeesAndChangesNothing) {
    const std::string before = sha256(card.path);
    Seen seen = read_everything(card.path, kReadOnly);
    EXPECT_EQ(seen, repaired);
    ASSERT_EQ(seen.contents.size(), 2u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), seen.contents[0].begin()));
    // Twice in one session: the second mount finds the same card.
    EXPECT_EQ(read_everything(card.path, kReadOnly), repaired);
    EXPECT_EQ(sha256(card.path), before);
    EXPECT_TRUE(log.has("[INFO]CL_Marl_File_Open, recover not committed file, file_name:power_was_lost.mp4, "
                        "file_size:393216\n"))
        << log.dump();
}

TEST_F(ReadOnlyTest, RefusesEveryWrite) {
    const std::string before = sha256(card.path);
    Device dev(card.path);
    ASSERT_EQ(dev.open(kReadOnly | JEKT_OPEN_WRITE), 0) << "read-only wins over write";
    errno = 0;
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "/DATA/new_recording.mp4", "w", 0, 0, 0), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Open, the card is open read-only, /DATA/new_recording.mp4\n"))
        << log.dump();
    int fd = CL_Marl_File_Open(dev.desc(), "/DATA/power_was_lost.mp4", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(CL_Marl_File_Write(dev.desc(), "x", 1, fd), -1);
    EXPECT_EQ(CL_Marl_File_Discard(dev.desc(), fd), -1);
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
    EXPECT_EQ(list_names(dev.desc(), "DATA"), std::vector<std::string>{"power_was_lost.mp4"});
    EXPECT_EQ(dev.close(), 0);
    EXPECT_EQ(sha256(card.path), before);
}

// A card that cannot be written at all still opens and reads.
TEST_F(ReadOnlyTest, OpensWhereWritingIsImpossible) {
    struct Case {
        const char *what;
        bool needs_root;
        std::function<std::string(std::unique_ptr<LoopDevice> &, std::unique_ptr<ReadOnlyBind> &)> prepare;
    };
    const Case cases[] = {
        {"image without write permission", false,
         [this](std::unique_ptr<LoopDevice> &, std::unique_ptr<ReadOnlyBind> &) {
             EXPECT_EQ(chmod(card.path.c_str(), 0444), 0);
             return card.path;
         }},
        {"image on a read-only bind mount", true,
         [this](std::unique_ptr<LoopDevice> &, std::unique_ptr<ReadOnlyBind> &bind) {
             bind = std::make_unique<ReadOnlyBind>(dir.path(), dir.path() + ".ro");
             return bind->path().empty() ? std::string() : bind->path() + "/card.img";
         }},
        {"write-protected block device", true,
         [this](std::unique_ptr<LoopDevice> &loop, std::unique_ptr<ReadOnlyBind> &) {
             loop = std::make_unique<LoopDevice>(card.path, true);
             return loop->path();
         }},
    };
    const std::string before = sha256(card.path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LoopDevice> loop;
        std::unique_ptr<ReadOnlyBind> bind;
        const std::string path = geteuid() == 0 || !c.needs_root ? c.prepare(loop, bind) : "";
        if (path.empty()) {
            std::printf("skipped: %s (needs root, and mount or loop devices here)\n", c.what);
            continue;
        }
        EXPECT_EQ(read_everything(path, kReadOnly), repaired);
        fresh_session();
    }
    chmod(card.path.c_str(), 0644);
    EXPECT_EQ(sha256(card.path), before);
}

// A read-only open keeps its repairs in memory; an ordinary open of the same
// card in the same process then writes them, so the card ends as an ordinary
// open alone would have left it.
TEST_F(ReadOnlyTest, AnOrdinaryOpenAfterwardsWritesTheRepairs) {
    Device reader(card.path);
    ASSERT_EQ(reader.open(kReadOnly), 0);
    ASSERT_TRUE(get_file(reader.desc(), "DATA", "power_was_lost.mp4").has_value());
    EXPECT_EQ(CL_Marl_File_Open(reader.desc(), "/DATA/new_recording.mp4", "w", 0, 0, 0), -1);

    Device writer(card.path);
    ASSERT_EQ(writer.open(), 0) << log.dump();
    EXPECT_EQ(sha256(card.path), sha256(image_path("repaired.img")));
    // Both descriptors now write, and what one writes the other lists.
    ASSERT_NE(put_file(writer.desc(), "DATA", "after_repair.mp4", pattern(1000, 3)), -1) << log.dump();
    EXPECT_EQ(list_names(reader.desc(), "DATA"), (std::vector<std::string>{"power_was_lost.mp4", "after_repair.mp4"}));
    EXPECT_EQ(writer.close(), 0);
    fresh_session();
    Seen again = read_everything(card.path, kReadOnly);
    EXPECT_EQ(again.listed_first[0], "DATA/power_was_lost.mp4 393216");
}

} // namespace
} // namespace cardtest
