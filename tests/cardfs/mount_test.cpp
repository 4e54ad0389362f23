// Opening a card: the descriptor, the folder calls, the file list and its
// paging, how the ring of each folder is found from the slots on the card,
// and where the allocation cursor stands afterwards.
#include "card_image.h"

#include <unistd.h>

#include <algorithm>
#include <set>

namespace cardtest {
namespace {

// Gives the exact log line that reports a folder's ring at mount. The count is the distance from
// hdr to tail around the ring, both ends included, and not the number of files: hdr 6 and tail 4
// in 1024 slots give 1018 + 5 = 1023. An empty folder has -1 for both ends and count 0.
std::string setup_line(const std::string &folder, int hdr, int tail, int count, uint32_t totals) {
    return "[JEKT]SETUP, fold:" + folder + ", hdr:" + std::to_string(hdr) + ", tail:" + std::to_string(tail) +
           ", count:" + std::to_string(count) + ", totals:" + std::to_string(totals) + "\n";
}

TEST_F(CardFsTest, FreshCardToolCardMountsWithItsFolders) {
    CardPlan plan;
    plan.disk_bytes = 1024 * kMiB;
    Card card = make_card(image_path(), plan);
    log.clear();

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_NE(uint32_t(dev.desc()->partition), 0u);
    EXPECT_TRUE(log.has("[INFO]CL_Marl_Device_Open, setup_root_folders_info, no file exist\n")) << log.dump();

    // Content-area sizes of the card tool's plan on this card.
    const std::vector<std::pair<std::string, uint64_t>> totals = {
        {"DRIVING", 431226880}, {"EVENT", 241172480}, {"PARKED", 172097536}, {"PHOTO", 16646144}};
    // The totals are whole multiples of 131072 bytes, for example 431226880 = 3290 * 131072. With
    // no files on the card, the same number must come back as the folder's space, its total and
    // its free space.
    for (const auto &[name, total] : totals) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(log.has("[JEKT]SETUP, Folder:" + name + ", Max Files:5000, \n")) << log.dump();
        EXPECT_TRUE(log.has(setup_line(name, -1, -1, 0, 5120))) << log.dump();
        SpaceInfo s = dir_info(dev.desc(), name);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(std::string(s.info.name), name);
        EXPECT_EQ(uint64_t(s.info.space), total);
        EXPECT_EQ(uint32_t(s.info.max_files), 5000u);
        EXPECT_EQ(s.info.type, 5);
        EXPECT_EQ(s.total, total);
        EXPECT_EQ(s.free, total);
        EXPECT_TRUE(list_names(dev.desc(), name).empty());
    }

    // The answer is one count byte followed directly by the records, the first of them at offset
    // 1, so they are copied out with memcpy rather than read in place. Room for eight records lets
    // a few folders too many show up in the count instead of running past the buffer.
    Bytes list(1 + 8 * sizeof(stDIR_INFO), 0xEE);
    ASSERT_EQ(CL_Marl_Get_Dir_List(dev.desc(), list.data()), 0);
    ASSERT_EQ(list[0], 4);
    for (size_t i = 0; i < 4; ++i) {
        stDIR_INFO rec;
        std::memcpy(&rec, &list[1 + i * sizeof rec], sizeof rec);
        EXPECT_EQ(std::string(rec.name), totals[i].first);
        EXPECT_EQ(uint64_t(rec.space), totals[i].second);
    }

    std::set<uint32_t> handles;
    for (const auto &[name, total] : totals) {
        uint32_t handle = 0;
        EXPECT_EQ(CL_Marl_Get_Dir_Desciptor(dev.desc(), name.c_str(), &handle), 0);
        EXPECT_NE(handle, 0u);
        handles.insert(handle);
    }
    EXPECT_EQ(handles.size(), 4u) << "each folder has a handle of its own";

    // Folder names are matched exactly.
    for (const char *bad : {"driving", "DRIVIN", "DRIVINGS", "", "SETTING"}) {
        // DRIVING is tried in lower case, one letter short and one letter long, which catches a
        // lookup that ignores case or compares only a prefix. The calls do not fail alike: dir
        // info and the descriptor lookup return JEKT_E_NO_FOLDER, the file list and a file open
        // return -1.
        SCOPED_TRACE(bad);
        log.clear();
        SpaceInfo s = dir_info(dev.desc(), bad);
        EXPECT_EQ(s.result, JEKT_E_NO_FOLDER);
        EXPECT_EQ(log.starting_with("[ERROR]CL_Marl_Get_Dir_Info, get_folder_object failed, 0x").size(), 1u)
            << log.dump();
        uint32_t handle = 0;
        EXPECT_EQ(CL_Marl_Get_Dir_Desciptor(dev.desc(), bad, &handle), JEKT_E_NO_FOLDER);
        // The list buffer is used both ways: its first four bytes carry the number of records
        // wanted, and the 128-byte records follow.
        Bytes buf(4 + 128);
        put32(buf.data(), 1);
        uint32_t start = 1;
        EXPECT_EQ(CL_Marl_Get_FileList(dev.desc(), bad, &start, buf.data(), 0), -1);
        EXPECT_EQ(CL_Marl_File_Open(dev.desc(), ("/" + std::string(bad) + "/some_file_name.mp4").c_str(), "w", 0, 0, 0),
                  -1);
    }

    // The copy is taken before the close and keeps the old partition value, like a caller holding
    // a stale descriptor. Closing it must be refused with the same code as closing a descriptor of
    // zeros.
    stDEV_DESC copy = *dev.desc();
    EXPECT_EQ(dev.close(), 0);
    log.clear();
    EXPECT_EQ(CL_Marl_Device_Close(&copy), JEKT_E_CLOSE_NO_PARTITION);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Device_Close, invalid p_part\n")) << log.dump();
    stDEV_DESC zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(CL_Marl_Device_Close(&zero), JEKT_E_CLOSE_NO_PARTITION);
}

TEST_F(CardFsTest, DescriptorIsFilledFromTheCard) {
    CardPlan plan;
    plan.disk_bytes = 1024 * kMiB;
    Card card = make_card(image_path(), plan);
    fresh_session(); // boot sector values come from the disk's first setup

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    const stDEV_DESC &d = *dev.desc();
    EXPECT_NE(uint32_t(d.partition), 0u);
    EXPECT_EQ(d.part_count, 2);
    uint8_t want_slot1[16] = {0, 0, 0, 0, 0x52, 0, 0, 0};
    put32(&want_slot1[8], card.first_sector);
    put32(&want_slot1[12], card.geo.total_sectors);
    EXPECT_EQ(std::memcmp(d.slots[1], want_slot1, 16), 0);
    const uint8_t zeros[16] = {};
    for (int s : {0, 2, 3})
        EXPECT_EQ(std::memcmp(d.slots[s], zeros, 16), 0) << "slot " << s << " is not written";
    EXPECT_EQ(d.boot_spc, 0);
    EXPECT_EQ(uint32_t(d.boot_reserved_hidden), 32u);
    EXPECT_EQ(uint32_t(d.fat_start), 32u);
    EXPECT_EQ(uint32_t(d.root_cluster), 2u);
    EXPECT_EQ(uint32_t(d.total_sectors), card.geo.total_sectors);
    EXPECT_EQ(uint32_t(d.backup_boot), 6u);
    EXPECT_EQ(uint16_t(d.boot_reserved), 32u);
    // The slot and total_sectors are compared above with the geometry that make_card gave, so
    // these literals pin that geometry too. They add up to the whole card: 409632 + 1687520 =
    // 2097152 sectors of 512 bytes, which is 1024 MiB.
    EXPECT_EQ(card.first_sector, 409632u);
    EXPECT_EQ(card.geo.total_sectors, 1687520u);

    stDEVICE_INFO info;
    // Filled with 0xFF first, so the zeros expected in the reserved fields must have been written
    // by the call.
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(CL_Marl_Get_Device_Info(dev.desc(), &info), 0);
    EXPECT_EQ(uint32_t(info.reserved[0]), 0u);
    EXPECT_EQ(uint32_t(info.reserved[1]), 0u);
    EXPECT_EQ(uint32_t(info.reserved[2]), 0u);
    EXPECT_EQ(uint32_t(info.sectors), 1687520u);
}

// ------------------------------------------------------------ damaged cards

struct MountFailure {
    const char *label;
    std::vector<std::string> lines;
};

class MountFailureTest : public CardFsTest, public ::testing::WithParamInterface<MountFailure> {};

// Damages one four-byte field, expects the open to fail without a filled descriptor or a disk
// object left over, then restores the field and opens the same path. The label selects the damage:
// anything other than TenFolders takes the else branch, so a third kind of damage needs a branch
// of its own.
TEST_P(MountFailureTest, LeavesNothingBehind) {
    Card card = make_card(image_path(), data_card());
    Image img = card.image();
    const std::string label = GetParam().label;
    uint64_t at = 0;
    Bytes good;
    if (label == "TenFolders") {
        at = card.part_offset(1) + 4;
        good = img.read(at, 4);
        img.put_u32(at, 10);
    } else {
        // DATA's cluster count, past the end of the volume.
        at = card.part_offset(1) + 8;
        good = img.read(at, 4);
        img.put_u32(at, card.geo.clusters + 10);
    }

    log.clear();
    stDEV_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    EXPECT_EQ(CL_Marl_Device_Open(card.path.c_str(), card.path.c_str(), 0x82, &desc), JEKT_E_OPEN);
    for (const auto &line : GetParam().lines)
        EXPECT_TRUE(log.has(line)) << line << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Device_Open, get_root_folder_info failed\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]-CL_Marl_Device_Open failed\n")) << log.dump();
    stDEV_DESC zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&desc, &zero, sizeof desc), 0) << "a failed open fills nothing";

    // The disk object went with the failure.
    Bytes table = folder_table(card.folder_plans);
    // The format call is a probe: JEKT_E_UNKNOWN_DEVICE is the answer for a path without a disk
    // object.
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);

    // Once the damage is undone the card opens.
    img.write(at, good.data(), good.size());
    Device dev(card.path);
    EXPECT_EQ(dev.open(), 0) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MountFailureTest,
    ::testing::Values(MountFailure{"TenFolders", {"[ERROR]restore_dir_clusters_count, invalid dir's cluster count\n"}},
                      MountFailure{"FolderPastTheVolume",
                                   {"[ERROR]setup_root_folder_info, invalid folder geometry, folder:DATA\n"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(CardFsTest, CardCutShortIsRefused) {
    Card card = make_card(image_path(), data_card());
    fresh_session();
    // As if only the first part of the card had been copied into the image.
    ASSERT_EQ(::truncate(card.path.c_str(), off_t(card.part_offset(1000))), 0);
    stDEV_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    EXPECT_NE(CL_Marl_Device_Open(card.path.c_str(), card.path.c_str(), 0x82, &desc), 0);
    EXPECT_EQ(uint32_t(desc.partition), 0u);
    // A write beyond the cut would make the file longer, so an unchanged size shows there was
    // none.
    EXPECT_EQ(card.image().size(), card.part_offset(1000)) << "nothing is written past the end";
}

TEST_F(CardFsTest, OpeningABlankCardWritesNothing) {
    Image img = Image::create(image_path(), 64 * kMiB);
    stDEV_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    // Either result of the open is accepted; after a successful one the checks below cover the
    // close as well. They rely on the new image having no blocks allocated, so that a write shows
    // in allocated_bytes even while the size stays at 64 MiB.
    if (CL_Marl_Device_Open(img.path().c_str(), img.path().c_str(), 0x82, &desc) == 0) {
        EXPECT_EQ(CL_Marl_Device_Close(&desc), 0);
    }
    EXPECT_EQ(img.allocated_bytes(), 0u);
    EXPECT_EQ(img.size(), 64 * kMiB);
}

// ------------------------------------------------------------ file list

class DataCardTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
    }
    Card card;
};

// Forty-five files are read as pages of 30 and 15, oldest first and then newest first, followed by
// edge values of the start index and the count. File i holds i + 1 bytes, so the size tells the
// files apart as well as the name does.
TEST_F(DataCardTest, FileListPagesThroughTheFolder) {
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip_%03d.bin", i);
        names.push_back(name);
        ASSERT_NE(put_file(dev.desc(), "DATA", name, pattern(size_t(i) + 1, uint32_t(i))), -1) << name;
    }

    constexpr size_t kSlots = 31; // one more than asked for: it must stay untouched
    Bytes buf(4 + kSlots * sizeof(stFILE_INFO));
    // Refilling the buffer with 0xA5 before the call makes bytes the library did not write
    // recognisable afterwards. start is taken by reference because the call moves it past the
    // files it returned, which is how one page leads to the next.
    auto page = [&](uint32_t &start, uint32_t wanted, int order) {
        std::fill(buf.begin(), buf.end(), 0xA5);
        put32(buf.data(), wanted);
        return CL_Marl_Get_FileList(dev.desc(), "DATA", &start, buf.data(), order);
    };
    auto slot = [&](size_t i) {
        stFILE_INFO fi;
        std::memcpy(&fi, &buf[4 + i * sizeof fi], sizeof fi);
        return fi;
    };

    std::set<int32_t> fds;
    uint32_t start = 1;
    ASSERT_EQ(page(start, 30, 0), 30);
    // start is the 1-based number of the next file to return: 1 + 30 = 31, then 31 + 15 = 46. At
    // 46 nothing is left, so the call returns 0 and start stays put.
    EXPECT_EQ(start, 31u);
    for (size_t i = 0; i < 30; ++i) {
        stFILE_INFO fi = slot(i);
        EXPECT_EQ(info_name(fi), names[i]);
        EXPECT_EQ(info_size(fi), i + 1);
        EXPECT_NE(info_fd(fi), 0);
        EXPECT_NE(info_fd(fi), -1);
        fds.insert(info_fd(fi));
        // Bytes 106 to 127 of a record belong to the caller, so the fill byte must survive there.
        for (size_t b = 106; b < 128; ++b)
            ASSERT_EQ(buf[4 + i * 128 + b], 0xA5) << "caller bytes of slot " << i;
    }
    for (size_t b = 0; b < 128; ++b)
        ASSERT_EQ(buf[4 + 30 * 128 + b], 0xA5) << "slot 30 was not asked for";

    ASSERT_EQ(page(start, 30, 0), 15);
    EXPECT_EQ(start, 46u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(info_name(slot(i)), names[30 + i]);
        fds.insert(info_fd(slot(i)));
    }
    EXPECT_EQ(fds.size(), 45u) << "every file has its own handle";
    EXPECT_EQ(page(start, 30, 0), 0);
    EXPECT_EQ(start, 46u);

    start = 1;
    ASSERT_EQ(page(start, 30, 1), 30);
    EXPECT_EQ(info_name(slot(0)), names[44]);
    // Newest first, slot i holds names[44 - i], so the first page ends at names[15] and the second
    // runs from names[14] to names[0]. The second page is asked for with order 7, which must give
    // the same direction as 1.
    EXPECT_EQ(info_name(slot(29)), names[15]);
    ASSERT_EQ(page(start, 30, 7), 15);
    EXPECT_EQ(info_name(slot(14)), names[0]);

    start = 0;
    EXPECT_EQ(page(start, 30, 0), 0) << "the start index counts from 1";
    start = 1;
    EXPECT_EQ(page(start, 0, 0), 0);
    start = 44;
    // Starting at 44 leaves only files 44 and 45, so asking for 30 yields 2; names counts from 0,
    // hence names[43].
    ASSERT_EQ(page(start, 30, 0), 2);
    EXPECT_EQ(info_name(slot(0)), names[43]);

    // The listed handle is the one an open returns, and opens the file by itself.
    stFILE_INFO third = list_files(dev.desc(), "DATA").at(2);
    int fd = CL_Marl_File_Open(dev.desc(), "/DATA/clip_002.bin", "r", 0, 0, 0);
    EXPECT_EQ(fd, info_fd(third));
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
    // No file in the folder is called clip, so it is the handle in the last argument that decides
    // which file opens. Reading back pattern(3, 2) proves it is the third file.
    fd = CL_Marl_File_Open(dev.desc(), "clip", "r", 0, 0, info_fd(third));
    EXPECT_EQ(fd, info_fd(third));
    Bytes three(3);
    EXPECT_EQ(CL_Marl_File_Read(dev.desc(), three.data(), 3, fd), 3);
    EXPECT_TRUE(three == pattern(3, 2));
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);

    // A remount lists the same files in the same order.
    ASSERT_EQ(dev.close(), 0);
    Device again(card.path);
    ASSERT_EQ(again.open(), 0) << log.dump();
    auto listed = list_files(again.desc(), "DATA");
    ASSERT_EQ(listed.size(), 45u);
    for (size_t i = 0; i < 45; ++i) {
        EXPECT_EQ(info_name(listed[i]), names[i]);
        EXPECT_EQ(info_size(listed[i]), i + 1);
    }
    EXPECT_TRUE(list_names(again.desc(), "PHOTO").empty());
}

// ------------------------------------------------------------ the ring

std::string ring_name(uint32_t slot) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "ring_slot_%04u.bin", slot);
    return buf;
}

// The slots to fill before a mount and the ring the mount must find in them. listed has only slots
// with a file, so it can be far shorter than count, which spans gaps too: files in 0, 1 and 3 with
// a deleted mark in 2 give hdr 3, tail 1, count 1023 and three listed files.
struct RingCase {
    const char *label;
    std::vector<uint32_t> valid;
    std::vector<uint32_t> deleted_marked;
    int hdr, tail, count;
    std::vector<uint32_t> listed; // slots, oldest first
};

// range(6, 9) gives 6, 7, 8, 9; a from above to gives an empty list.
std::vector<uint32_t> range(uint32_t from, uint32_t to) // inclusive
{
    std::vector<uint32_t> out;
    for (uint32_t i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

std::vector<uint32_t> concat(std::vector<uint32_t> a, const std::vector<uint32_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cases fix where the ring is cut when the used slots leave a choice. With files in 0 to 4 and
// 6 to 9, the run from slot 0 is taken as the end of a ring that has wrapped: the head is 6, the
// first file after the gap, the tail is 4, and the empty slots 10 to 1023 count as part of the
// ring. With nothing after the first run, as in slots 0 to 2, the head stays at 0.
std::vector<RingCase> ring_cases() {
    return {
        {"Empty", {}, {}, -1, -1, 0, {}},
        {"FirstThreeSlots", {0, 1, 2}, {}, 0, 2, 3, {0, 1, 2}},
        {"Wrapped", concat({0, 1}, range(6, 1023)), {}, 6, 1, 1020, concat(range(6, 1023), {0, 1})},
        {"GapInsideTheRunFromSlotZero", concat(range(0, 4), range(6, 9)), {}, 6, 4, 1023, {6, 7, 8, 9, 0, 1, 2, 3, 4}},
        {"TwoFilesFromSlotFive", {5, 6}, {}, 5, 6, 2, {5, 6}},
        {"TwoFilesAcrossASectorBoundary", {7, 8}, {}, 7, 8, 2, {7, 8}},
        {"TwoFilesAcrossTheEnd", {1023, 0}, {}, 1023, 0, 2, {1023, 0}},
        {"DeletedMarkAfterTheTail", {0, 1}, {2}, 0, 1, 2, {0, 1}},
        {"DeletedMarkSplitsTheRun", {0, 1, 3}, {2}, 3, 1, 1023, {3, 0, 1}},
    };
}

class RingMountTest : public DataCardTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingMountTest, FindsHeadAndTailAndListsInRingOrder) {
    const RingCase &c = GetParam();
    const auto &data = card.folder("DATA");
    // The cases are written for 1024 slots, where slot 1023 is followed by slot 0; another ring
    // size would void their numbers.
    ASSERT_EQ(data.slots, 1024u);
    std::vector<PlacedFile> files;
    for (uint32_t s : c.valid)
        files.push_back(PlacedFile{s, ring_name(s)});
    for (uint32_t s : c.deleted_marked)
        files.push_back(PlacedFile{s, ring_name(s), 100, 1, 0, true});
    place_files(card, data, files);

    fresh_session();
    log.clear();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_TRUE(log.has(setup_line("DATA", c.hdr, c.tail, c.count, 1024))) << log.dump();

    std::vector<std::string> want;
    for (uint32_t s : c.listed)
        want.push_back(ring_name(s));
    EXPECT_EQ(list_names(dev.desc(), "DATA"), want);
    std::vector<std::string> newest_first(want.rbegin(), want.rend());
    EXPECT_EQ(list_names(dev.desc(), "DATA", 1), newest_first);

    // One cluster per listed file is in use.
    SpaceInfo s = dir_info(dev.desc(), "DATA");
    // Usage follows the files and not the ring: three files in a ring of count 1023 take just
    // three clusters, and an entry marked as deleted takes none.
    EXPECT_EQ(s.free, data.total_space() - uint64_t(c.valid.size()) * kClusterBytes);
}

INSTANTIATE_TEST_SUITE_P(Rings, RingMountTest, ::testing::ValuesIn(ring_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

// Builds on the gap case: the ring from 6 round to 4 leaves slot 5 as the only free one. Creating
// a file removes the oldest, in slot 6, and puts the new one in slot 5, so the head moves to 7 and
// the tail to 5.
TEST_F(DataCardTest, FileAfterAGapInsideTheRunTakesTheGap) {
    const auto &data = card.folder("DATA");
    std::vector<PlacedFile> files;
    for (uint32_t s : concat(range(0, 4), range(6, 9)))
        files.push_back(PlacedFile{s, ring_name(s)});
    place_files(card, data, files);
    fresh_session();

    DeleteRecorder deleted;
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    log.clear();
    const std::string name = "next_after_the_gap.bin";
    const int fd = CL_Marl_File_Open(dev.desc(), ("/DATA/" + name).c_str(), "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();

    // Only one slot was free, so the oldest file made room first.
    EXPECT_EQ(deleted.paths(), std::vector<std::string>{"/DATA/" + ring_name(6)}) << log.dump();
    auto plus = log.starting_with("[JEKT]+WR File, Folder:DATA, File:" + name + ", ");
    ASSERT_EQ(plus.size(), 1u) << log.dump();
    EXPECT_NE(plus[0].find(", File Entry:5, hdr:7, tail:5, "), std::string::npos) << plus[0];

    // The ring is as full again, and every write step checks it: the next oldest goes.
    ASSERT_EQ(CL_Marl_File_Write(dev.desc(), "0123456789", 10, fd), 10);
    EXPECT_EQ(deleted.paths(), (std::vector<std::string>{"/DATA/" + ring_name(6), "/DATA/" + ring_name(7)}))
        << log.dump();
    ASSERT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);

    auto on_card = decode_entry(card.read_entry(data, 5));
    ASSERT_TRUE(on_card.has_value());
    EXPECT_EQ(on_card->name, name);
    EXPECT_EQ(on_card->size, 10u);
    EXPECT_TRUE(card.read_entry(data, 6) == Entry{}) << "the deleted file's slot is free again";

    std::vector<std::string> want;
    // Slots 6 and 7 have been emptied by now, so the list starts at 8. The new file is in slot 5,
    // which follows slot 4 in ring order, and so comes last.
    for (uint32_t s : {8, 9, 0, 1, 2, 3, 4})
        want.push_back(ring_name(s));
    want.push_back(name);
    EXPECT_EQ(list_names(dev.desc(), "DATA"), want);
}

// Slots 4 to 1023 hold files, so the slot after the tail is 0. One file goes and one comes, which
// keeps the count at 1020: first 4 to 1023, afterwards 5 to 1023 plus 0. The second mount must
// find the same ring from the card.
TEST_F(DataCardTest, NewFileAfterTheLastSlotWrapsToSlotZero) {
    const auto &data = card.folder("DATA");
    std::vector<PlacedFile> files;
    for (uint32_t s = 4; s < 1024; ++s)
        files.push_back(PlacedFile{s, ring_name(s)});
    place_files(card, data, files);
    fresh_session();
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        ASSERT_TRUE(log.has(setup_line("DATA", 4, 1023, 1020, 1024))) << log.dump();
        log.clear();
        // Four free slots: the oldest file goes, the new one takes slot 0.
        int fd = CL_Marl_File_Open(dev.desc(), "/DATA/wrapped_to_slot_zero.bin", "w", 0, 0, 0);
        ASSERT_NE(fd, -1) << log.dump();
        ASSERT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
        auto plus = log.starting_with("[JEKT]+WR File, Folder:DATA, File:wrapped_to_slot_zero.bin, ");
        ASSERT_EQ(plus.size(), 1u) << log.dump();
        EXPECT_NE(plus[0].find(", File Entry:0, hdr:5, tail:0, "), std::string::npos) << plus[0];
    }
    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().name, "wrapped_to_slot_zero.bin");
    EXPECT_TRUE(card.read_entry(data, 4) == Entry{});

    log.clear();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_TRUE(log.has(setup_line("DATA", 5, 0, 1020, 1024))) << log.dump();
    auto names = list_names(dev.desc(), "DATA");
    ASSERT_EQ(names.size(), 1020u);
    EXPECT_EQ(names.front(), ring_name(5));
    // Index 1018 is the last slot, 5 + 1018 = 1023, directly before the wrap to slot 0.
    EXPECT_EQ(names[1018], ring_name(1023));
    EXPECT_EQ(names.back(), "wrapped_to_slot_zero.bin");
}

TEST_F(DataCardTest, FilesThatNoLongerFitAreKeptAndReportedAtMount) {
    const auto &data = card.folder("DATA");
    // Three files of 45 % of the content area each, as a larger folder may
    // have held them: the first two fit with their whole chains, the third
    // (whose chain was overwritten) does not.
    const uint32_t clusters = data.fc_clusters * 45 / 100;
    const uint32_t size = clusters * kClusterBytes;
    // The third file starts at about 90 % of the area and would need 45 % more. It is placed with
    // a chain of one cluster while its entry still claims the full size, and that mismatch is what
    // the mount reports.
    const uint32_t third = data.fc_start + 2 * clusters;
    place_files(card, data,
                {{0, "does_fit_number_1.bin", size, clusters, data.fc_start},
                 {1, "does_fit_number_2.bin", size, clusters, data.fc_start + clusters},
                 {2, "does_not_fit_3.bin", size, 1, third}});
    // Covers the partition from its start to the end of the third file's one cluster, the data of
    // the three files included. It is taken after place_files and before the mount, so the
    // comparison at the end shows any change made in between.
    const Bytes before =
        card.image().read(card.part_offset(0), size_t(card.cluster_offset(third + 1) - card.part_offset(0)));
    fresh_session();

    DeleteRecorder deleted;
    log.clear();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_EQ(list_names(dev.desc(), "DATA"),
              (std::vector<std::string>{"does_fit_number_1.bin", "does_fit_number_2.bin", "does_not_fit_3.bin"}))
        << log.dump();
    EXPECT_TRUE(deleted.calls().empty());
    const std::string why = "[ERROR]damaged file /DATA/does_not_fit_3.bin: size " + std::to_string(size) +
                            " is larger than its chain of 1 clusters\n";
    EXPECT_TRUE(log.has(why)) << log.dump();
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "/DATA/does_not_fit_3.bin", "r", 0, 0, 0), -1);
    // The returned handle is not closed, so the device close below also has to succeed with this
    // file still open.
    EXPECT_NE(CL_Marl_File_Open(dev.desc(), "/DATA/does_fit_number_2.bin", "r", 0, 0, 0), -1);
    EXPECT_EQ(dev.close(), 0);
    EXPECT_TRUE(card.image().read(card.part_offset(0), before.size()) == before) << "nothing was written";
}

TEST_F(DataCardTest, OverlongChainIsReportedAndLeftAlone) {
    const auto &data = card.folder("DATA");
    const uint32_t full = 2048 * kClusterBytes;
    place_files(card, data, {{0, "chain_runs_too_far.bin", full, 2050, data.fc_start}});
    fresh_session();

    log.clear();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]damaged file /DATA/chain_runs_too_far.bin: chain longer than 2048 clusters\n"))
        << log.dump();
    // Cluster fc_start + 2047 is the 2048th and last one the size accounts for. Its FAT entry must
    // still point to the next cluster; an end mark there would mean the mount had shortened the
    // chain.
    EXPECT_EQ(card.fat(data.fc_start + 2047), data.fc_start + 2048) << "the chain is not cut" << log.dump();
    auto listed = list_files(dev.desc(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_size(listed[0]), full);
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "/DATA/chain_runs_too_far.bin", "r", 0, 0, 0), -1);
}

TEST_F(DataCardTest, SecondOpenOfAMountedCardDoesNotDuplicateFolders) {
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0);
        for (const char *n : {"first_file_x.bin", "second_file_x.bin", "third_file_x.bin"})
            ASSERT_NE(put_file(dev.desc(), "DATA", n, pattern(100, 9)), -1);
    }
    Device first(card.path);
    ASSERT_EQ(first.open(), 0) << log.dump();
    Device second(card.path);
    // Both outcomes of the second open are accepted. If it succeeds, its view is checked too,
    // since folders added a second time could show up in either one.
    int r = second.open();

    std::vector<Device *> views{&first};
    if (r == 0)
        views.push_back(&second);
    for (Device *d : views) {
        // Room for 20 records lets a doubled list of 4 fail the count check instead of overrunning
        // the buffer.
        Bytes list(1 + 20 * sizeof(stDIR_INFO), 0);
        ASSERT_EQ(CL_Marl_Get_Dir_List(d->desc(), list.data()), 0);
        EXPECT_EQ(list[0], 2);
        EXPECT_EQ(list_names(d->desc(), "DATA").size(), 3u);
        EXPECT_EQ(list_names(d->desc(), "PHOTO").size(), 0u);
    }
}

// ------------------------------------------------------------ allocation cursor

class CursorTest : public DataCardTest, public ::testing::WithParamInterface<int> {};

// Places files at chosen clusters, mounts, and writes one file whose first cluster shows where the
// allocation cursor stood. The cursor must start right after the last cluster of the file in the
// newest slot and wrap to the start of the area at its end. expected_next is an offset from
// data.fc_start.
TEST_P(CursorTest, NextFileStartsAfterTheNewestFile) {
    const auto &data = card.folder("DATA");
    const uint32_t last = data.fc_clusters - 1;
    std::vector<PlacedFile> files;
    uint32_t expected_next = 0;
    switch (GetParam()) {
    case 0:
        // The cluster before the newest file is free, yet allocation goes on after it.
        files = {{0, "only_file_on_card.bin", 100, 1, data.fc_start + 1}};
        expected_next = 2;
        break;
    case 1:
        // The newest file ends in the last cluster: allocation wraps to the start.
        files = {{0, "older_file_on_card.bin", 100, 1, data.fc_start + 5},
                 {1, "ends_in_last_cluster.bin", 300000, 3, data.fc_start + last - 2}};
        // Three clusters from last - 2 on fill last - 2, last - 1 and last, so the next one would
        // lie outside the area.
        expected_next = 0;
        break;
    case 2:
        // An older file sits further on; the newest one decides.
        files = {{0, "older_file_further.bin", 100, 1, data.fc_start + 50},
                 {1, "newest_file_earlier.bin", 200000, 2, data.fc_start + 10}};
        // The newest file takes 10 and 11, so 12 comes next, not the 51 that follows the older
        // file.
        expected_next = 12;
        break;
    }
    place_files(card, data, files);
    fresh_session();

    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    // 140000 bytes need two clusters, so the chain check below also shows that the second is taken
    // right after the first.
    ASSERT_NE(put_file(dev.desc(), "DATA", "allocated_after_mount.bin", pattern(140000, 1)), -1) << log.dump();
    // The placed files use the slots from 0 on, so the new entry lies in slot files.size(): 1 in
    // case 0, 2 in the other two.
    auto e = decode_entry(card.read_entry(data, uint32_t(files.size())));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->first_cluster, data.fc_start + expected_next);
    EXPECT_EQ(card.chain(e->first_cluster),
              (std::vector<uint32_t>{data.fc_start + expected_next, data.fc_start + expected_next + 1}));
}

// The parameter is used as the index, so the names must stay in the order of the switch cases, and
// a new case needs a name here as well as a value in the instantiation.
std::string cursor_case_name(const ::testing::TestParamInfo<int> &info) {
    static const char *const names[] = {"HoleBeforeTheOnlyFile", "NewestEndsInTheLastCluster", "OlderFileFurtherOn"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorTest, ::testing::Values(0, 1, 2), cursor_case_name);

} // namespace
} // namespace cardtest

namespace cardtest {
namespace {

// A ring over bytes that are no file entries (file data, after a damaged
// folder table): the first eight slots are named, the rest counted, and
// the folder still mounts.
TEST_F(DataCardTest, ARingOfDamagedEntriesNamesTheFirstAndCountsTheRest) {
    const auto &data = card.folder("DATA");
    // Twenty whole entries are overwritten: the log names 8 of them and must give 20 - 8 = 12 in
    // its summary line.
    for (uint32_t s = 0; s < 20; ++s)
        card.image().fill(card.slot_offset(data, s), 128, 0xA5);
    fresh_session();
    log.clear();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    EXPECT_EQ(log.starting_with("[ERROR]damaged entry /DATA slot ").size(), 8u) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]damaged entries /DATA: 12 more slots hold no file entry, kept on the card\n"))
        << log.dump();
    EXPECT_TRUE(list_names(dev.desc(), "DATA").empty());
}

} // namespace
} // namespace cardtest
