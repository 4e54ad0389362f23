// Space reclamation: when a folder runs short of space (by the reserve its
// name gives it) or of entry slots, its oldest files are deleted, a group of
// files of one moment at a time.
#include "card_image.h"

#include <algorithm>

namespace cardtest {
namespace {

std::string garcol_line(const std::string &folder, const std::string &file, uint64_t free_space, int hdr, int tail,
                        int free_slots) {
    return "[JEKT]GarCol, Folder:" + folder + ", File:" + file + ", free_space:" + std::to_string(free_space) +
           ", hdr:" + std::to_string(hdr) + ", tail:" + std::to_string(tail) + ", free:" + std::to_string(free_slots) +
           "\n";
}

// A card with one folder whose content area is a little larger than the reserve.
Card reserve_card(const std::string &path, const std::string &folder, uint64_t reserve_mib) {
    CardPlan plan;
    plan.fat_mib = 1;
    plan.card_mib = reserve_mib + 6;
    plan.disk_bytes = (plan.card_mib + 2) * kMiB;
    plan.folders = {{folder, 100, 1024, 5}};
    return make_card(path, plan);
}

const char *const kGroupA1 = "GROUP_A_0000000_1.bin";
const char *const kGroupA2 = "GROUP_A_0000000_2.bin";
const char *const kGroupB1 = "GROUP_B_0000000_1.bin";
const char *const kGroupC1 = "GROUP_C_0000000_1.bin";
const char *const kFiller = "FILLER_00000000_1.bin";

class ReclaimTest : public CardFsTest {
protected:
    // Writes `names` (one cluster each), then a filler that leaves exactly
    // `target` bytes free.
    void fill_to(stDEV_DESC *dev, const std::string &folder, const std::vector<std::string> &names, uint64_t target) {
        for (const auto &n : names)
            ASSERT_NE(put_file(dev, folder, n, Bytes(1, 0x42)), -1) << n << log.dump();
        uint64_t free_now = dir_info(dev, folder).free;
        ASSERT_GT(free_now, target);
        ASSERT_EQ((free_now - target) % kClusterBytes, 0u);
        ASSERT_NE(put_file(dev, folder, kFiller, Bytes(size_t(free_now - target), 0)), -1) << log.dump();
        ASSERT_EQ(dir_info(dev, folder).free, target);
    }
};

struct ReserveCase {
    const char *folder;
    uint64_t reserve_mib;
};

class ReserveTest : public ReclaimTest, public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(ReserveTest, FolderKeepsMoreThanItsReserveFree) {
    const std::string folder = GetParam().folder;
    const uint64_t reserve = GetParam().reserve_mib * kMiB;
    Card card = reserve_card(image_path(), folder, GetParam().reserve_mib);
    const auto &f = card.folders.at(0);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    DeleteRecorder deleted;

    ASSERT_NO_FATAL_FAILURE(fill_to(dev.desc(), folder, {kGroupA1, kGroupA2, kGroupB1}, reserve + kClusterBytes));
    auto before = list_files(dev.desc(), folder);
    ASSERT_EQ(before.size(), 4u);

    // One cluster above the reserve: nothing goes. The write brings the
    // folder down to exactly the reserve.
    int fd = CL_Marl_File_Open(dev.desc(), ("/" + folder + "/NEW_FILE_000000_1.bin").c_str(), "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    ASSERT_EQ(CL_Marl_File_Write(dev.desc(), "x", 1, fd), 1);
    ASSERT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
    EXPECT_TRUE(deleted.calls().empty());
    EXPECT_EQ(dir_info(dev.desc(), folder).free, reserve);

    // At the reserve the oldest group goes, both of its files, and no more.
    log.clear();
    ASSERT_NE(put_file(dev.desc(), folder, "NEW_FILE_000001_1.bin", Bytes(1, 1)), -1) << log.dump();
    auto calls = deleted.calls();
    ASSERT_EQ(calls.size(), 2u) << log.dump();
    EXPECT_EQ(calls[0].path, "/" + folder + "/" + kGroupA1);
    EXPECT_EQ(calls[1].path, "/" + folder + "/" + kGroupA2);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].path_len, int(calls[i].path.size()));
        EXPECT_EQ(calls[i].fd, info_fd(before[i])) << "the callback names the file by its handle";
    }
    EXPECT_EQ(list_names(dev.desc(), folder),
              (std::vector<std::string>{kGroupB1, kFiller, "NEW_FILE_000000_1.bin", "NEW_FILE_000001_1.bin"}));
    EXPECT_EQ(dir_info(dev.desc(), folder).free, reserve + kClusterBytes);

    EXPECT_TRUE(log.has(garcol_line(folder, kGroupA1, reserve, 0, 4, 1019))) << log.dump();
    EXPECT_TRUE(log.has(garcol_line(folder, kGroupA2, reserve + kClusterBytes, 1, 4, 1020))) << log.dump();
    EXPECT_TRUE(log.has(garcol_line(folder, kGroupB1, reserve + 2 * kClusterBytes, 2, 4, 1021))) << log.dump();
    EXPECT_TRUE(log.has("[JEKT]DEL File, Folder:" + folder + ", File:" + kGroupA1 +
                        ", Start Clus:" + std::to_string(f.fc_start) + ", File Entry:0\n"))
        << log.dump();
    EXPECT_TRUE(log.has("[JEKT]DEL File, Folder:" + folder + ", File:" + kGroupA2 +
                        ", Start Clus:" + std::to_string(f.fc_start + 1) + ", File Entry:1\n"))
        << log.dump();

    // On the card the two slots and their clusters are free again.
    EXPECT_TRUE(card.read_entry(f, 0) == Entry{});
    EXPECT_TRUE(card.read_entry(f, 1) == Entry{});
    EXPECT_EQ(card.fat(f.fc_start), 0u);
    EXPECT_EQ(card.fat(f.fc_start + 1), 0u);
    auto newest = decode_entry(card.read_entry(f, 5));
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->name, "NEW_FILE_000001_1.bin");
}

INSTANTIATE_TEST_SUITE_P(Folders, ReserveTest,
                         ::testing::Values(ReserveCase{"DATA", 10}, ReserveCase{"PHOTO", 10}, ReserveCase{"EVENT", 100},
                                           ReserveCase{"PARKED", 100}, ReserveCase{"DRIVING", 200},
                                           ReserveCase{"data", 200}, ReserveCase{"EVENTS", 200}),
                         [](const auto &info) {
                             std::string n = info.param.folder;
                             return n == "data" ? std::string("LowerCaseData") : n;
                         });

TEST_F(ReclaimTest, GroupsGoUntilTheSpaceIsAboveTheReserve) {
    const uint64_t reserve = 200 * kMiB;
    Card card = reserve_card(image_path(), "DRIVING", 200);
    const auto &f = card.folders.at(0);
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        ASSERT_NO_FATAL_FAILURE(
            fill_to(dev.desc(), "DRIVING", {kGroupA1, kGroupB1, kGroupC1}, reserve + kClusterBytes));
    }
    // Two clusters in use that no file owns: the card has less free than its
    // files account for, one cluster below the reserve.
    card.set_fat(f.fc_start + f.fc_clusters - 1, kEoc);
    card.set_fat(f.fc_start + f.fc_clusters - 2, kEoc);

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    ASSERT_EQ(dir_info(dev.desc(), "DRIVING").free, reserve - kClusterBytes);
    DeleteRecorder deleted;
    ASSERT_NE(put_file(dev.desc(), "DRIVING", "NEW_FILE_000000_1.bin", Bytes(1, 1)), -1) << log.dump();
    EXPECT_EQ(deleted.paths(),
              (std::vector<std::string>{std::string("/DRIVING/") + kGroupA1, std::string("/DRIVING/") + kGroupB1}));
    EXPECT_EQ(list_names(dev.desc(), "DRIVING"),
              (std::vector<std::string>{kGroupC1, kFiller, "NEW_FILE_000000_1.bin"}));
    EXPECT_EQ(dir_info(dev.desc(), "DRIVING").free, reserve);
}

TEST_F(ReclaimTest, RecordingWithoutEndKeepsTheNewestFilesIntact) {
    // The dashcam's steady state: far more is written than the folder holds,
    // the cursor wraps round the content area and reuses reclaimed clusters.
    Card card = reserve_card(image_path(), "DATA", 10);
    const auto &f = card.folders.at(0);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    const size_t size = 10 * kClusterBytes - 1000;
    auto name_of = [](int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "rec_%04d_xxxxxx.bin", i);
        return std::string(buf);
    };
    const int total = 30;
    for (int i = 0; i < total; ++i)
        ASSERT_NE(put_file(dev.desc(), "DATA", name_of(i), pattern(size, uint32_t(i))), -1) << i << log.dump();

    // The last cluster of this card has its allocation entry beyond the
    // table: it is never handed out, and a mount counts it as in use.
    ASSERT_EQ(card.geo.fat_sectors, 1u);
    ASSERT_EQ(f.fc_start + f.fc_clusters - 1, 128u);
    auto check = [&](Device &d, const char *when, uint32_t unusable) {
        SCOPED_TRACE(when);
        auto names = list_names(d.desc(), "DATA");
        ASSERT_GE(names.size(), 2u);
        ASSERT_LT(names.size(), size_t(total));
        const int first = total - int(names.size());
        uint64_t used = 0;
        for (size_t k = 0; k < names.size(); ++k) {
            const int i = first + int(k);
            EXPECT_EQ(names[k], name_of(i));
            auto back = get_file(d.desc(), "DATA", name_of(i));
            ASSERT_TRUE(back.has_value()) << name_of(i);
            EXPECT_TRUE(*back == pattern(size, uint32_t(i))) << name_of(i);
            used += 10 * kClusterBytes;
        }
        EXPECT_EQ(dir_info(d.desc(), "DATA").free, f.total_space() - used - unusable * kClusterBytes);
        EXPECT_GT(dir_info(d.desc(), "DATA").free, 10 * kMiB - 10 * kClusterBytes);
    };
    ASSERT_NO_FATAL_FAILURE(check(dev, "while mounted", 0));
    ASSERT_EQ(dev.close(), 0);
    Device again(card.path);
    ASSERT_EQ(again.open(), 0) << log.dump();
    ASSERT_NO_FATAL_FAILURE(check(again, "after a remount", 1));

    // Where that entry would be, the root directory begins: it is intact.
    Bytes root = card.image().read(card.cluster_offset(2), 32);
    EXPECT_EQ(std::string(root.begin(), root.begin() + 11), "DATA       ");
    EXPECT_EQ(get16(&root[26]), 3u);
}

// ------------------------------------------------------------ entry slots

std::string other_name(uint32_t slot) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "other_file_%04u.mp4", slot);
    return buf;
}

class SlotReclaimTest : public ReclaimTest, public ::testing::WithParamInterface<uint32_t> {};

// With 1014 files the new file's creation finds 10 free slots; with 1013 it
// finds 11, takes one, and its first write finds 10. Either way one group goes.
TEST_P(SlotReclaimTest, TenFreeSlotsCostTheOldestGroup) {
    const uint32_t files = GetParam();
    Card card = make_card(image_path(), data_card());
    const auto &data = card.folder("DATA");
    ASSERT_EQ(data.slots, 1024u);
    std::vector<PlacedFile> placed;
    const std::vector<std::string> moment = {"MOMENT_00000000_1.mp4", "MOMENT_00000000_2.mp4", "MOMENT_00000000_3.mp4"};
    for (uint32_t s = 0; s < files; ++s)
        placed.push_back(PlacedFile{s, s < 3 ? moment[s] : other_name(s), 1000});
    place_files(card, data, placed);
    fresh_session();

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    const uint64_t free_before = dir_info(dev.desc(), "DATA").free;
    ASSERT_EQ(free_before, data.total_space() - uint64_t(files) * kClusterBytes);
    DeleteRecorder deleted;
    log.clear();

    std::vector<std::string> want;
    for (const auto &m : moment)
        want.push_back("/DATA/" + m);
    const int fd = CL_Marl_File_Open(dev.desc(), "/DATA/brand_new_file_x.mp4", "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    EXPECT_EQ(deleted.paths(), files == 1014 ? want : std::vector<std::string>{}) << log.dump();
    ASSERT_EQ(CL_Marl_File_Write(dev.desc(), "0123456789", 10, fd), 10);
    ASSERT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
    EXPECT_EQ(deleted.paths(), want) << log.dump();

    EXPECT_TRUE(log.has(garcol_line("DATA", moment[0], free_before, 0, 1013, 10))) << log.dump();
    auto names = list_names(dev.desc(), "DATA");
    ASSERT_EQ(names.size(), files - 3 + 1);
    EXPECT_EQ(names.front(), other_name(3));
    EXPECT_EQ(names.back(), "brand_new_file_x.mp4");
    EXPECT_EQ(decode_entry(card.read_entry(data, files)).value().name, "brand_new_file_x.mp4");
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_TRUE(card.read_entry(data, s) == Entry{}) << "slot " << s;
    EXPECT_EQ(dir_info(dev.desc(), "DATA").free, free_before + 2 * kClusterBytes);

    // More than ten slots are free now: the next file costs nothing.
    deleted.clear();
    ASSERT_NE(put_file(dev.desc(), "DATA", "another_new_file.mp4", Bytes(10, 8)), -1);
    EXPECT_TRUE(deleted.calls().empty()) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(FilesOnCard, SlotReclaimTest, ::testing::Values(1013u, 1014u),
                         [](const auto &info) { return std::to_string(info.param) + "_files"; });

// ------------------------------------------------------------ odd situations

// An entry that cannot be decoded at the head of the ring: when the ring
// wraps round to it, it goes on past it, and the entry stays on the card as
// it was (it may hold a recording; only the user deletes one).
TEST_F(ReclaimTest, UndecodableEntryAtTheHeadIsSkippedAndKept) {
    Card card = make_card(image_path(), data_card());
    const auto &data = card.folder("DATA");
    std::vector<PlacedFile> placed;
    for (uint32_t s = 0; s < data.slots - 10; ++s)
        placed.push_back(PlacedFile{s, other_name(s), 1000});
    place_files(card, data, placed);
    const uint8_t directory = 0x10;
    card.image().write(card.slot_offset(data, 0) + 96 + 11, &directory, 1);
    const Entry kept = card.read_entry(data, 0);
    fresh_session();

    std::vector<std::string> created;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        // Ten fill the free slots after the tail; the next ones meet the entry.
        for (int i = 0; i < 15; ++i) {
            created.push_back("after_the_wrap_" + std::to_string(created.size()) + ".mp4");
            ASSERT_NE(put_file(dev.desc(), "DATA", created.back(), Bytes(10, 8)), -1) << created.back();
        }
        EXPECT_TRUE(card.read_entry(data, 0) == kept) << "the undecodable entry was changed";
        const auto names = list_names(dev.desc(), "DATA");
        ASSERT_GE(names.size(), created.size());
        EXPECT_TRUE(std::equal(created.begin(), created.end(), names.end() - std::ptrdiff_t(created.size())));
        ASSERT_EQ(dev.close(), 0);
        fresh_session();
    }
    auto e = decode_entry(card.read_entry(data, 1));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, created[10]) << "the ring went on right after the entry";
}

TEST_F(ReclaimTest, StopsWhenTheFolderHasNoFilesLeft) {
    // A folder smaller than its reserve: every check wants space it cannot get.
    CardPlan plan;
    plan.fat_mib = 1;
    plan.card_mib = 21;
    plan.disk_bytes = 24 * kMiB;
    plan.folders = {{"DRIVING", 100, 1024, 5}};
    Card card = make_card(image_path(), plan);
    const auto &f = card.folders.at(0);
    place_files(card, f, {{0, "first_old_recording.mp4"}, {1, "second_old_recording.mp4"}});
    fresh_session();

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    DeleteRecorder deleted;
    const int fd = CL_Marl_File_Open(dev.desc(), "/DRIVING/created_when_empty.mp4", "w", 0, 0, 0);
    EXPECT_EQ(deleted.paths(),
              (std::vector<std::string>{"/DRIVING/first_old_recording.mp4", "/DRIVING/second_old_recording.mp4"}));
    auto names = list_names(dev.desc(), "DRIVING");
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"created_when_empty.mp4"});
    if (fd == -1)
        return; // refusing the file is as good as creating it

    // Writing wants space again; if that costs the file itself, its handle is dead.
    Bytes data(1000, 3);
    CL_Marl_File_Write(dev.desc(), data.data(), int(data.size()), fd);
    auto paths = deleted.paths();
    if (std::find(paths.begin(), paths.end(), "/DRIVING/created_when_empty.mp4") != paths.end()) {
        EXPECT_EQ(CL_Marl_File_Write(dev.desc(), data.data(), int(data.size()), fd), -1);
        EXPECT_EQ(CL_Marl_File_Tell(dev.desc(), fd), -1);
        EXPECT_TRUE(list_names(dev.desc(), "DRIVING").empty());
    }
    CL_Marl_File_Close(dev.desc(), fd);
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), -1);
}

TEST_F(ReclaimTest, AfterTheOnlyFileGoesTheRingStartsAgainAtSlotZero) {
    const uint64_t reserve = 10 * kMiB;
    Card card = reserve_card(image_path(), "DATA", 10);
    const auto &f = card.folders.at(0);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    // One file that leaves exactly the reserve free.
    const uint64_t size = f.total_space() - reserve;
    ASSERT_NE(put_file(dev.desc(), "DATA", "the_only_file_here.bin", Bytes(size_t(size), 9)), -1) << log.dump();
    ASSERT_EQ(dir_info(dev.desc(), "DATA").free, reserve);

    DeleteRecorder deleted;
    log.clear();
    ASSERT_NE(put_file(dev.desc(), "DATA", "first_after_empty.bin", Bytes(5, 1)), -1) << log.dump();
    EXPECT_EQ(deleted.paths(), std::vector<std::string>{"/DATA/the_only_file_here.bin"});
    EXPECT_TRUE(log.has("[JEKT]DEL File, Folder:DATA, File:the_only_file_here.bin, Start Clus:" +
                        std::to_string(f.fc_start) + ", File Entry:0\n"))
        << log.dump();
    auto plus = log.starting_with("[JEKT]+WR File, Folder:DATA, File:first_after_empty.bin, ");
    ASSERT_EQ(plus.size(), 1u) << log.dump();
    EXPECT_NE(plus[0].find(", File Entry:0, hdr:0, tail:0, free:1023\n"), std::string::npos) << plus[0];
    auto e = decode_entry(card.read_entry(f, 0));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, "first_after_empty.bin");
    EXPECT_EQ(list_names(dev.desc(), "DATA"), std::vector<std::string>{"first_after_empty.bin"});
    EXPECT_EQ(dir_info(dev.desc(), "DATA").free, f.total_space() - kClusterBytes);
}

TEST_F(ReclaimTest, HandleOfAReclaimedFileIsDead) {
    const uint64_t reserve = 10 * kMiB;
    Card card = reserve_card(image_path(), "DATA", 10);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    ASSERT_NO_FATAL_FAILURE(fill_to(dev.desc(), "DATA", {kGroupA1, kGroupB1}, reserve));

    const std::string doomed = std::string("/DATA/") + kGroupA1;
    const int fd = CL_Marl_File_Open(dev.desc(), doomed.c_str(), "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    uint8_t b = 0;
    ASSERT_EQ(CL_Marl_File_Read(dev.desc(), &b, 1, fd), 1);
    EXPECT_EQ(b, 0x42);

    DeleteRecorder deleted;
    ASSERT_NE(put_file(dev.desc(), "DATA", "NEW_FILE_000000_1.bin", Bytes(1, 1)), -1) << log.dump();
    auto calls = deleted.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, doomed);
    EXPECT_EQ(calls[0].fd, fd);

    Bytes buf(16);
    stFILE_INFO fi;
    EXPECT_EQ(CL_Marl_File_Read(dev.desc(), buf.data(), int(buf.size()), fd), -1);
    EXPECT_EQ(CL_Marl_File_Tell(dev.desc(), fd), -1);
    EXPECT_EQ(CL_Marl_File_Seek(dev.desc(), fd, 0, 0), 0);
    EXPECT_EQ(CL_Marl_Get_FileInfo(dev.desc(), fd, &fi), -1);
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), doomed.c_str(), "r", 0, 0, 0), -1);
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "", "r", 0, 0, fd), -1);
    CL_Marl_File_Close(dev.desc(), fd); // may or may not still know the handle
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), -1);

    // The rest of the folder is unharmed.
    auto back = get_file(dev.desc(), "DATA", kGroupB1);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, Bytes(1, 0x42));
}

} // namespace
} // namespace cardtest
