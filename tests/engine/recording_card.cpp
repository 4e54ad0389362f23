/*
 * Builds a card image with the recording folders and gives each test a started library with that
 * card opened, then closes the device before stopping the library.
 */
#include "recording_card.h"

namespace dashview_test {

cardtest::Card make_recording_card(const std::string &image_path) {
    cardtest::CardPlan plan;
    plan.disk_bytes = 1024 * cardtest::kMiB;
    plan.fat_mib = 8;
    plan.folders = {{"DRIVING", 40, 1024, 5}, {"EVENT", 20, 1024, 5}, {"PARKED", 20, 1024, 5}, {"PHOTO", 20, 1024, 5}};
    return cardtest::make_card(image_path, plan);
}

void RecordingCardTest::SetUp() {
    ASSERT_EQ(CL_Marl_Start(), 0);
    make_recording_card(image());
    device = std::make_unique<cardtest::Device>(image());
    ASSERT_EQ(device->open(), 0);
}

void RecordingCardTest::TearDown() {
    // TearDown also runs after a failed assertion in SetUp, when the device may not exist or not
    // be open.
    if (device && device->is_open())
        device->close();
    CL_Marl_Stop();
}

void RecordingCardTest::put(const std::string &folder, const std::string &name, const cardtest::Bytes &data) {
    ASSERT_GT(cardtest::put_file(dev(), folder, name, data), 0) << folder << "/" << name;
}

} // namespace dashview_test
