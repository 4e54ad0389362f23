// Library start and stop, the exports that do nothing, the rule that
// CL_Marl_Format only works on a device an earlier call named, and refusal
// of descriptors and file handles that do not stand for anything live.
#include "card_image.h"

#include <functional>

namespace cardtest {
namespace {

// Start and stop are under test here, so nothing is started for us.
class LifecycleTest : public ::testing::Test {
protected:
    // Stopping a library that is already stopped returns 0, so this is harmless after tests that
    // stop it themselves, and it cleans up after one that failed halfway.
    void TearDown() override { CL_Marl_Stop(); }
    LogCapture log;
    TempDir dir;
};

// The log is not cleared between the steps, so the counts add up over the whole test. A call that
// changes the state must leave its count alone, and a repeated call must raise it by one. The
// first stop comes before any start, so the test depends on the library being stopped when it
// begins.
TEST_F(LifecycleTest, StartAndStopAreIdempotent) {
    EXPECT_EQ(CL_Marl_Stop(), 0);
    EXPECT_EQ(log.count("[INFO], CL_Marl_Stop, already stopped\n"), 1u) << log.dump();

    EXPECT_EQ(CL_Marl_Start(), 0);
    EXPECT_EQ(log.count("[INFO], CL_Marl_Start, already started\n"), 0u);
    EXPECT_EQ(CL_Marl_Start(), 0);
    EXPECT_EQ(log.count("[INFO], CL_Marl_Start, already started\n"), 1u) << log.dump();

    EXPECT_EQ(CL_Marl_Stop(), 0);
    EXPECT_EQ(log.count("[INFO], CL_Marl_Stop, already stopped\n"), 1u);
    EXPECT_EQ(CL_Marl_Stop(), 0);
    EXPECT_EQ(log.count("[INFO], CL_Marl_Stop, already stopped\n"), 2u) << log.dump();
}

TEST_F(LifecycleTest, SecondStartKeepsTheKnownDevices) {
    ASSERT_EQ(CL_Marl_Start(), 0);
    CardPlan plan = data_card();
    // Partitioning names the disk to the library as a side effect, and the format below depends on
    // that.
    Card card = partition_card(dir.file("card.img"), plan);

    // A second start must not throw away the disk the partition calls named.
    ASSERT_EQ(CL_Marl_Start(), 0);
    Bytes table = folder_table(plan.folders);
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), 0) << log.dump();

    // A stop does, so the same format is refused after a restart.
    ASSERT_EQ(CL_Marl_Stop(), 0);
    ASSERT_EQ(CL_Marl_Start(), 0);
    // The arguments are the same as in the format that succeeded, so the restart is the only
    // reason for the refusal.
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);
}

// Each function is called once without arguments and once with arbitrary ones, null pointers and a
// path that does not exist among them. `dummy` must still be 0 at the end, which shows that
// nothing was written through the pointers that were passed.
TEST_F(LifecycleTest, NoOpExportsReturnZeroWhateverTheyArePassed) {
    ASSERT_EQ(CL_Marl_Start(), 0);
    int dummy = 0;
    EXPECT_EQ(CL_Marl_Get_Partition_Info(), 0);
    EXPECT_EQ(CL_Marl_Get_Partition_Info(1, &dummy, "x"), 0);
    EXPECT_EQ(CL_Marl_Get_FAT32_Partition(), 0);
    EXPECT_EQ(CL_Marl_Get_FAT32_Partition(nullptr, -1), 0);
    EXPECT_EQ(CL_Marl_Get_Marl_Partition(), 0);
    EXPECT_EQ(CL_Marl_Get_Marl_Partition("/no/such/device", 7, &dummy), 0);
    EXPECT_EQ(CL_Marl_Get_Available_Partition(), 0);
    EXPECT_EQ(CL_Marl_Get_Available_Partition(0xFFFFFFFFu, nullptr), 0);
    EXPECT_EQ(CL_Marl_Fwrite_Header_Update(), 0);
    EXPECT_EQ(CL_Marl_Fwrite_Header_Update(nullptr, 0, 12345), 0);
    EXPECT_EQ(CL_Marl_Get_Finfo_with_Fname(), 0);
    EXPECT_EQ(CL_Marl_Get_Finfo_with_Fname("/DATA/whatever.mp4", nullptr), 0);
    EXPECT_EQ(dummy, 0);
}

// Only its address is used, as a non-null value to register.
void ignore_deleted(int, int, const char *) {}

// Registering hands back the pointer it was given, null included, while the exported variable
// stays null throughout. Code that reads the variable therefore cannot tell whether a callback was
// registered.
TEST_F(LifecycleTest, CallbackRegistrationReturnsThePointerAndLeavesTheDataWordAlone) {
    ASSERT_EQ(CL_Marl_Start(), 0);
    EXPECT_EQ(fptr_file_delete_cb, nullptr);
    EXPECT_EQ(CL_Marl_File_Delete_Callback_Register(&ignore_deleted), &ignore_deleted);
    EXPECT_EQ(fptr_file_delete_cb, nullptr);
    EXPECT_EQ(CL_Marl_File_Delete_Callback_Register(nullptr), nullptr);
    EXPECT_EQ(fptr_file_delete_cb, nullptr);
}

// ------------------------------------------------------------ format naming

using FormatNamingTest = CardFsTest;

TEST_F(FormatNamingTest, UnknownDeviceIsRefusedWithoutTouchingTheDisk) {
    Card card = partition_card(image_path(), data_card());
    // Partitioning has just named the disk, so a fresh session is needed to make the library
    // forget it. Without this the format would be allowed.
    fresh_session();
    Image img = card.image();
    // Covers everything from sector 0 to 1 MiB into the card file system, which is where a format
    // would begin to write.
    const uint64_t span = (uint64_t(card.first_sector) + 2048) * kSectorBytes;
    Bytes before = img.read(0, span);
    // Comparing the space allocated to the sparse image also catches writes beyond the compared
    // span, if they filled a hole in the file.
    uint64_t allocated = img.allocated_bytes();

    Bytes table = folder_table(card.folder_plans);
    log.clear();
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Format, doesn't find device name\n")) << log.dump();
    EXPECT_TRUE(img.read(0, span) == before);
    EXPECT_EQ(img.allocated_bytes(), allocated);

    // A name that does not even exist is no different.
    std::string missing = dir.file("missing.img");
    // The same code as for an existing disk shows that the name is looked up before anything tries
    // to open it.
    EXPECT_EQ(CL_Marl_Format(missing.c_str(), missing.c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);
}

// The check names the disk as it starts and drops it again when it finds no partition, so the
// format that follows is refused. The image was created empty and must still have no space
// allocated, which means neither call wrote to it.
TEST_F(FormatNamingTest, FailedPartitionCheckForgetsTheDevice) {
    Image img = Image::create(image_path(), 64 * kMiB);
    EXPECT_EQ(CL_Marl_Check_Marl_partition(img.path().c_str()), 0);
    Bytes table = folder_table(data_card().folders);
    EXPECT_EQ(CL_Marl_Format(img.path().c_str(), img.path().c_str(), 2, 2, table.data()), JEKT_E_UNKNOWN_DEVICE);
    EXPECT_EQ(img.allocated_bytes(), 0u);
}

TEST_F(FormatNamingTest, SuccessfulPartitionCheckKeepsTheDevice) {
    Card card = partition_card(image_path(), data_card());
    // Clears the name left by partitioning, so that only the check below can have made the disk
    // known.
    fresh_session();
    EXPECT_EQ(CL_Marl_Check_Marl_partition(card.path.c_str()), JEKT_PARTITION_PRESENT);
    Bytes table = folder_table(card.folder_plans);
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 2, table.data()), 0) << log.dump();
}

// The fourth argument is the format mode: 1 asks for the low-level format, and 2 is what the other
// tests pass. The disk is known and the folder table is valid, so the mode alone causes the
// refusal.
TEST_F(FormatNamingTest, LowLevelFormatIsRefusedBeforeAnythingElse) {
    Card card = partition_card(image_path(), data_card());
    Image img = card.image();
    const uint64_t span = (uint64_t(card.first_sector) + 2048) * kSectorBytes;
    Bytes before = img.read(0, span);

    Bytes table = folder_table(card.folder_plans);
    log.clear();
    EXPECT_EQ(CL_Marl_Format(card.path.c_str(), card.path.c_str(), 2, 1, table.data()), JEKT_E_NO_HANDLE);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Format, doesn't support low level format\n")) << log.dump();
    EXPECT_TRUE(img.read(0, span) == before);

    // The mode is looked at before the name.
    std::string missing = dir.file("missing.img");
    // If the name were checked first, this would return JEKT_E_UNKNOWN_DEVICE.
    EXPECT_EQ(CL_Marl_Format(missing.c_str(), missing.c_str(), 2, 1, table.data()), JEKT_E_NO_HANDLE);
}

// ------------------------------------------------------------ dead handles

// Every call that takes a descriptor, with the result it owes a descriptor
// that holds no live partition. `fd` is a handle that was valid on the card.
struct DescriptorCall {
    // The expected value is kept per call because failures do not look alike: some calls return
    // their own error code, many return -1, and File_Seek returns 0.
    const char *name;
    int expected;
    std::function<int(stDEV_DESC *, int fd)> call;
};

// Apart from the descriptor, each call gets usable arguments, such as real buffers, a folder that
// exists and a handle that was opened properly. A refusal can then only come from the descriptor.
std::vector<DescriptorCall> descriptor_calls() {
    return {
        {"Device_Close", JEKT_E_CLOSE_NO_PARTITION, [](stDEV_DESC *d, int) { return CL_Marl_Device_Close(d); }},
        {"Get_Device_Info", JEKT_E_NO_PARTITION,
         [](stDEV_DESC *d, int) {
             stDEVICE_INFO out;
             return CL_Marl_Get_Device_Info(d, &out);
         }},
        {"Get_Dir_Info", JEKT_E_NO_PARTITION,
         [](stDEV_DESC *d, int) {
             stDIR_INFO out;
             uint64_t total = 0, free_space = 0;
             return CL_Marl_Get_Dir_Info(d, "DATA", &out, &total, &free_space);
         }},
        {"Get_Dir_List", -1,
         [](stDEV_DESC *d, int) {
             Bytes buf(1 + 16 * sizeof(stDIR_INFO));
             return CL_Marl_Get_Dir_List(d, buf.data());
         }},
        {"Get_Dir_Desciptor", JEKT_E_NO_PARTITION,
         [](stDEV_DESC *d, int) {
             uint32_t handle = 0;
             return CL_Marl_Get_Dir_Desciptor(d, "DATA", &handle);
         }},
        {"Get_FileList", -1,
         [](stDEV_DESC *d, int) {
             Bytes buf(4 + 4 * sizeof(stFILE_INFO));
             // The first word of the buffer tells the library how many records fit behind it, here
             // four.
             put32(buf.data(), 4);
             uint32_t start = 1;
             return CL_Marl_Get_FileList(d, "DATA", &start, buf.data(), 0);
         }},
        {"File_Open read", -1,
         [](stDEV_DESC *d, int) { return CL_Marl_File_Open(d, "/DATA/existing_file.bin", "r", 0, 0, 0); }},
        {"File_Open by fd", -1, [](stDEV_DESC *d, int fd) { return CL_Marl_File_Open(d, "", "r", 0, 0, fd); }},
        {"File_Open write", -1,
         [](stDEV_DESC *d, int) { return CL_Marl_File_Open(d, "/DATA/brand_new_file.bin", "w", 0, 0, 0); }},
        {"File_Read", -1,
         [](stDEV_DESC *d, int fd) {
             Bytes buf(64);
             return CL_Marl_File_Read(d, buf.data(), int(buf.size()), fd);
         }},
        {"File_Write", -1,
         [](stDEV_DESC *d, int fd) {
             Bytes buf(64, 0x11);
             return CL_Marl_File_Write(d, buf.data(), int(buf.size()), fd);
         }},
        {"File_Seek", 0, [](stDEV_DESC *d, int fd) { return CL_Marl_File_Seek(d, fd, 0, 10); }},
        {"File_Tell", -1, [](stDEV_DESC *d, int fd) { return CL_Marl_File_Tell(d, fd); }},
        {"Get_FileInfo", -1,
         [](stDEV_DESC *d, int fd) {
             stFILE_INFO out;
             return CL_Marl_Get_FileInfo(d, fd, &out);
         }},
        {"File_Close", -1, [](stDEV_DESC *d, int fd) { return CL_Marl_File_Close(d, fd); }},
    };
}

// The ways a descriptor can be dead. They differ in whether a card is open at the time, since a
// bad value could then be mistaken for that card.
enum class DeadDescriptor { Zeroed, Closed, ClosedThenAnotherCardOpened, ForgedWhileACardIsOpen, ForgedSmallValues };

class DeadDescriptorTest : public CardFsTest, public ::testing::WithParamInterface<DeadDescriptor> {};

// Collects dead descriptors for the chosen case, passes each one to every call in the table, and
// then checks that the cards still open were not affected. In the case with five small forged
// values that makes six descriptors and 90 calls.
TEST_P(DeadDescriptorTest, EveryCallRefusesIt) {
    Card card = make_card(image_path("a.img"), data_card());
    // The second card is prepared in advance but opened in one case only.
    Card other = make_card(image_path("b.img"), data_card());

    auto live = std::make_unique<Device>(card.path);
    ASSERT_EQ(live->open(), 0) << log.dump();
    ASSERT_NE(put_file(live->desc(), "DATA", "existing_file.bin", pattern(1000, 1)), -1);
    // The handle stays open during the forged and zeroed cases, so it is a valid one there and
    // cannot be the reason for a refusal.
    int fd = CL_Marl_File_Open(live->desc(), "/DATA/existing_file.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);

    std::vector<stDEV_DESC> dead;
    std::unique_ptr<Device> second;
    switch (GetParam()) {
    case DeadDescriptor::Zeroed: {
        stDEV_DESC d;
        std::memset(&d, 0, sizeof d);
        dead.push_back(d);
        break;
    }
    case DeadDescriptor::Closed:
        // The descriptor is copied before the close, so the copy keeps the partition value that
        // was live a moment ago.
        dead.push_back(*live->desc());
        ASSERT_EQ(live->close(), 0);
        break;
    case DeadDescriptor::ClosedThenAnotherCardOpened:
        dead.push_back(*live->desc());
        ASSERT_EQ(live->close(), 0);
        // Opening another card after the close might reuse what the first one held. The old
        // descriptor must not reach the new card through it.
        second = std::make_unique<Device>(other.path);
        ASSERT_EQ(second->open(), 0);
        break;
    case DeadDescriptor::ForgedWhileACardIsOpen:
        // These bit patterns include -1 and the largest positive number when read as signed. Each
        // replaces the partition value in a copy of a working descriptor, so only that field is
        // wrong.
        for (uint32_t v : {0xDEADBEEFu, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            stDEV_DESC d = *live->desc();
            d.partition = v;
            dead.push_back(d);
        }
        break;
    case DeadDescriptor::ForgedSmallValues:
        // Nothing is mounted, so no value at all may be taken for a partition.
        dead.push_back(*live->desc());
        ASSERT_EQ(live->close(), 0);
        // Small numbers could pass for an index or a counter, so they are tried while nothing is
        // mounted.
        for (uint32_t v : {1u, 2u, 3u, 16u, 0x1000u}) {
            stDEV_DESC d = dead.front();
            d.partition = v;
            dead.push_back(d);
        }
        break;
    }

    for (size_t i = 0; i < dead.size(); ++i) {
        for (const auto &c : descriptor_calls()) {
            // Every call works on its own copy, so one that changes the descriptor cannot
            // influence the next.
            stDEV_DESC copy = dead[i];
            SCOPED_TRACE(std::string(c.name) + ", descriptor value " + std::to_string(uint32_t(copy.partition)));
            EXPECT_EQ(c.call(&copy, fd), c.expected);
        }
    }

    // The cards that are still open are not disturbed by any of that.
    if (live->is_open()) {
        EXPECT_EQ(dir_info(live->desc(), "DATA").result, 0);
        // A position of 0 shows that neither the refused seek to 10 nor the refused read moved the
        // real handle. The close after it succeeds only if the refused File_Close left the handle
        // open.
        EXPECT_EQ(CL_Marl_File_Tell(live->desc(), fd), 0);
        EXPECT_EQ(CL_Marl_File_Close(live->desc(), fd), 0);
    }
    if (second) {
        EXPECT_EQ(dir_info(second->desc(), "DATA").result, 0);
        // An empty folder means the refused open for writing did not create its file on the second
        // card.
        EXPECT_TRUE(list_names(second->desc(), "DATA").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DeadDescriptorTest,
                         ::testing::Values(DeadDescriptor::Zeroed, DeadDescriptor::Closed,
                                           DeadDescriptor::ClosedThenAnotherCardOpened,
                                           DeadDescriptor::ForgedWhileACardIsOpen, DeadDescriptor::ForgedSmallValues),
                         [](const ::testing::TestParamInfo<DeadDescriptor> &info) {
                             switch (info.param) {
                             case DeadDescriptor::Zeroed:
                                 return std::string("Zeroed");
                             case DeadDescriptor::Closed:
                                 return std::string("Closed");
                             case DeadDescriptor::ClosedThenAnotherCardOpened:
                                 return std::string("ClosedThenAnotherCardOpened");
                             case DeadDescriptor::ForgedWhileACardIsOpen:
                                 return std::string("ForgedWhileACardIsOpen");
                             case DeadDescriptor::ForgedSmallValues:
                                 return std::string("ForgedSmallValues");
                             }
                             return std::string("Unknown");
                         });

// The descriptor is live here and only the handles are bad, the reverse of the test above. They
// are plain numbers, or handles that did name this file but are no longer open.
TEST_F(CardFsTest, FileCallsRefuseHandlesThatAreNotOpen) {
    Card card = make_card(image_path(), data_card());
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    int written = put_file(dev.desc(), "DATA", "closed_file.bin", pattern(5000, 2));
    ASSERT_NE(written, -1);
    // The file list also gives a number for each file. It identifies the file but does not open
    // it, so reading or writing through it has to fail until File_Open has been called.
    int listed = info_fd(list_files(dev.desc(), "DATA").at(0));
    int opened = CL_Marl_File_Open(dev.desc(), "/DATA/closed_file.bin", "r", 0, 0, 0);
    ASSERT_NE(opened, -1);
    ASSERT_EQ(CL_Marl_File_Close(dev.desc(), opened), 0);

    struct BadFd {
        const char *what;
        int fd;
    };
    const BadFd bad[] = {{"zero", 0},
                         {"minus one", -1},
                         {"random", 0x12345678},
                         {"largest", 0x7FFFFFFF},
                         {"listed but not open", listed},
                         {"closed after reading", opened},
                         {"closed after writing", written}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        Bytes buf(100, 0x77);
        EXPECT_EQ(CL_Marl_File_Read(dev.desc(), buf.data(), int(buf.size()), b.fd), -1);
        EXPECT_EQ(CL_Marl_File_Write(dev.desc(), buf.data(), int(buf.size()), b.fd), -1);
        // A refused seek returns 0, not -1 like the calls around it.
        EXPECT_EQ(CL_Marl_File_Seek(dev.desc(), b.fd, 0, 1), 0);
        EXPECT_EQ(CL_Marl_File_Tell(dev.desc(), b.fd), -1);
        stFILE_INFO fi;
        EXPECT_EQ(CL_Marl_Get_FileInfo(dev.desc(), b.fd, &fi), -1);
        EXPECT_EQ(CL_Marl_File_Close(dev.desc(), b.fd), -1);
    }

    // The log is cleared so that the two messages can only come from this read. They show the
    // failure twice, first from the handle lookup and then from the exported call, with the handle
    // printed in hexadecimal.
    log.clear();
    Bytes buf(10);
    EXPECT_EQ(CL_Marl_File_Read(dev.desc(), buf.data(), 10, 0x12345678), -1);
    EXPECT_TRUE(log.has("[ERROR]get_file_open_file_list, find_open_file_list failed, fd:0x12345678\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Read, get_file_open_file_list failed\n")) << log.dump();

    // An fd that names no file cannot be opened through the path-less form.
    log.clear();
    // With an empty path, File_Open identifies the file by the handle in its last argument.
    EXPECT_EQ(CL_Marl_File_Open(dev.desc(), "", "r", 0, 0, 0x12345678), -1);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Open, doesn't find p_file in case null file_path, fd:0x12345678\n"))
        << log.dump();

    // Nothing of that disturbed the file itself.
    auto back = get_file(dev.desc(), "DATA", "closed_file.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == pattern(5000, 2));
}

} // namespace
} // namespace cardtest
