// A card image with the dashcam's recording folders, for tests that read
// recordings from a card.
#pragma once

#include "card_image.h"
#include "recording_source.h"

#include <memory>
#include <string>

namespace dashview_test {

// 1 GiB sparse image: a small FAT32 slot, then DRIVING, EVENT, PARKED and
// PHOTO, each large enough that test files never make the library reclaim.
cardtest::Card make_recording_card(const std::string &image_path);

// Library started, a private folder, a recording card opened on `device`.
class RecordingCardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts /folder/name on the card; fails the test otherwise.
    void put(const std::string &folder, const std::string &name, const cardtest::Bytes &data);
    std::string image() const { return dir.file("card.img"); }
    std::string source() const { return image() + "/Brix"; }

    stDEV_DESC *dev() { return device->desc(); }
    // The card's recordings, as the catalogue hands them on; the card stays
    // the test's.
    std::shared_ptr<dashview::RecordingSource> recordings() {
        return std::make_shared<dashview::RecordingSource>(std::shared_ptr<stDEV_DESC>(dev(), [](stDEV_DESC *) {}),
                                                           source());
    }

    cardtest::TempDir dir;
    std::unique_ptr<cardtest::Device> device;
};

} // namespace dashview_test
