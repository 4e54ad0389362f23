// The library on a real block device: an image attached to a loop device,
// prepared and written through the device, then read back from the image.
#include "card_image.h"
#include "loop_device.h"

#include <unistd.h>

namespace cardtest {
namespace {

// Writes through the block device and reads back from the image file, so whatever did not get from
// one to the other would be missing in the second half. Without root or a loop device the test is
// skipped, not failed.
TEST_F(CardFsTest, CardOnALoopDevice) {
    if (geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    const uint64_t bytes = 600 * kMiB;
    Image img = Image::create(image_path(), bytes);
    LoopDevice loop(img.path());
    if (loop.path().empty())
        GTEST_SKIP() << "losetup could not attach " << img.path() << " (no loop devices here?)";

    stDEVICE_INFO info;
    ASSERT_EQ(CL_Marl_Get_Master_Device_Info(loop.path().c_str(), &info), 0) << log.dump();
    EXPECT_EQ(uint32_t(info.sectors), uint32_t(bytes / kSectorBytes));

    CardPlan plan = data_card();
    plan.disk_bytes = bytes;
    // The image already exists and is attached, so the plan must not ask for a new one.
    plan.create_image = false;
    Card card = make_card(loop.path(), plan);
    const Bytes content = pattern(300000, 81);
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        ASSERT_NE(put_file(dev.desc(), "DATA", "through_the_block_device.bin", content), -1) << log.dump();
        auto back = get_file(dev.desc(), "DATA", "through_the_block_device.bin");
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == content);
        EXPECT_EQ(dev.close(), 0);
    }
    EXPECT_EQ(CL_Marl_Check_Marl_partition(loop.path().c_str()), JEKT_PARTITION_PRESENT);
    fresh_session();
    // The device is detached before the image is opened by its own path, so the checks that follow
    // see what has reached the file itself.
    loop.detach();

    // The image holds the same card.
    Device dev(img.path());
    ASSERT_EQ(dev.open(), 0) << log.dump();
    auto listed = list_files(dev.desc(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_name(listed[0]), "through_the_block_device.bin");
    EXPECT_EQ(info_size(listed[0]), 300000u);
    auto back = get_file(dev.desc(), "DATA", "through_the_block_device.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == content);
}

} // namespace
} // namespace cardtest
