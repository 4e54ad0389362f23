// Locks between processes. Two names of one image (".../card.img" and
// "..././card.img") give two disk objects, each with its own open of the
// file and so its own lock: they stand for two processes.
#include "card_image.h"

#include <cstdlib>

namespace cardtest {
namespace {

class ProcessLock : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        ::setenv("JEKT_LOCK_WAIT_MS", "100", 1);
    }
    void TearDown() override {
        ::unsetenv("JEKT_LOCK_WAIT_MS");
        CardFsTest::TearDown();
    }
    std::string alias(int n) const { return dir.path() + std::string(size_t(n), '/') + "/card.img"; }
    int open(const std::string &name, int flags, stDEV_DESC *dev) {
        return CL_Marl_Device_Open(name.c_str(), name.c_str(), flags, dev);
    }
};

TEST_F(ProcessLock, ReadersShareTheCardAndAWriterIsRefusedWhileTheyHoldIt) {
    make_card(image_path(), data_card());
    fresh_session(); // the formatting session wrote, so it held the card alone
    stDEV_DESC reader1{}, reader2{}, writer{};
    ASSERT_EQ(open(alias(1), 0x82, &reader1), 0);
    ASSERT_EQ(open(alias(2), 0, &reader2), 0);
    log.clear();
    EXPECT_EQ(open(alias(3), JEKT_OPEN_WRITE, &writer), JEKT_E_BUSY);
    EXPECT_EQ(log.starting_with("[ERROR]CL_Marl_Device_Open, the card is in use by").size(), 1u) << log.dump();
    EXPECT_EQ(writer.partition, 0u) << "a refused open fills nothing";

    // A reader's first write needs the card alone; the other reader keeps it shared.
    EXPECT_EQ(put_file(&reader1, "DATA", "20261215_101500_NF_C1.mp4", Bytes(5000, 1)), -1);
    EXPECT_EQ(log.starting_with("[ERROR]write_sectors, the card is in use by").size(), 1u) << log.dump();
    EXPECT_EQ(CL_Marl_Device_Close(&reader2), 0);
    EXPECT_NE(put_file(&reader1, "DATA", "20261215_101600_NF_C1.mp4", Bytes(5000, 2)), -1) << log.dump();
    EXPECT_EQ(CL_Marl_Device_Close(&reader1), 0);

    ASSERT_EQ(open(alias(3), JEKT_OPEN_WRITE, &writer), 0);
    EXPECT_EQ(list_names(&writer, "DATA"), std::vector<std::string>{"20261215_101600_NF_C1.mp4"});
    stDEV_DESC late_reader{};
    EXPECT_EQ(open(alias(1), 0, &late_reader), JEKT_E_BUSY) << "a writer has the card alone";
    EXPECT_EQ(CL_Marl_Device_Close(&writer), 0);
    EXPECT_EQ(open(alias(1), 0, &late_reader), 0);
    EXPECT_EQ(CL_Marl_Device_Close(&late_reader), 0);
}

} // namespace
} // namespace cardtest
