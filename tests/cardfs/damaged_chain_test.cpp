// Reclamation of a file whose chain cannot be believed: it frees only the
// clusters that are the file's own, never another file's or another
// folder's, and the file that shared them reads back whole afterwards.
#include "card_image.h"

#include <functional>

namespace cardtest {
namespace {

// 15 leading characters apart, so that each file is a reclamation group of its own.
std::string filler_name(uint32_t i) {
    return std::to_string(100000000000000ull + i) + ".bin";
}
const std::string kOldest = "aaaaaaaaaaaaaaa_oldest.bin";
const std::string kSecond = "bbbbbbbbbbbbbbb_second.bin";
const std::string kPhoto = "ppppppppppppppp_photo.bin";

struct ReclaimCase {
    const char *name;
    // Damages the oldest file (f0..f0+2) whose neighbour is the second (f0+3..f0+4).
    std::function<void(const Card &, uint32_t f0, uint32_t photo)> damage;
    std::vector<uint32_t> freed; // offsets from f0
    std::vector<uint32_t> kept;  // offsets from f0
    std::string second_reads_as; // "whole", or "refused" in the same session
};

class ReclaimDamaged : public CardFsTest, public ::testing::WithParamInterface<ReclaimCase> {};

TEST_P(ReclaimDamaged, FreesOnlyTheFilesOwnClusters) {
    Card card = make_card(image_path(), data_card());
    const auto &data = card.folder("DATA");
    const auto &photo = card.folder("PHOTO");
    const uint32_t f0 = data.fc_start;
    // A ring with 11 free slots: writing the next file reclaims the oldest.
    std::vector<PlacedFile> files = {{0, kOldest, 3 * kClusterBytes, 3, f0},
                                     {1, kSecond, 2 * kClusterBytes, 2, f0 + 3}};
    for (uint32_t slot = 2; slot < data.slots - 11; ++slot)
        files.push_back({slot, filler_name(slot), 100, 1, f0 + 3 + slot});
    place_files(card, data, files);
    place_files(card, photo, {{0, kPhoto, 100, 1, photo.fc_start}});
    const Bytes second = pattern(2 * kClusterBytes, 3);
    card.image().write(card.cluster_offset(f0 + 3), second.data(), second.size());
    GetParam().damage(card, f0, photo.fc_start);
    fresh_session();

    DeleteRecorder deleted;
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        ASSERT_NE(put_file(dev.desc(), "DATA", "zzzzzzzzzzzzzzz_new.bin", pattern(1000, 4)), -1) << log.dump();
        EXPECT_EQ(deleted.paths(), std::vector<std::string>{"/DATA/" + kOldest}) << log.dump();
        if (GetParam().second_reads_as == "refused") {
            EXPECT_FALSE(get_file(dev.desc(), "DATA", kSecond).has_value()) << "still cross-linked in this session";
        }
    }
    for (uint32_t k : GetParam().freed)
        EXPECT_EQ(card.fat(f0 + k), 0u) << "cluster f0+" << k;
    for (uint32_t k : GetParam().kept)
        EXPECT_NE(card.fat(f0 + k), 0u) << "cluster f0+" << k << " belongs to another file";
    EXPECT_EQ(card.fat(photo.fc_start), kEoc) << "PHOTO's file keeps its cluster";

    fresh_session();
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    auto got = get_file(dev.desc(), "DATA", kSecond);
    ASSERT_TRUE(got.has_value()) << log.dump();
    if (GetParam().name == std::string("CrossLinked")) {
        // Its chain runs f0+3 -> f0+1 -> f0+2: the first cluster is its own.
        EXPECT_TRUE(Bytes(got->begin(), got->begin() + kClusterBytes) ==
                    Bytes(second.begin(), second.begin() + kClusterBytes));
    } else {
        EXPECT_TRUE(*got == second);
    }
    EXPECT_TRUE(get_file(dev.desc(), "PHOTO", kPhoto).has_value()) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ReclaimDamaged,
    ::testing::Values(
        // The second file runs into the oldest's second cluster: deleting the
        // oldest frees only the cluster before the shared ones.
        ReclaimCase{"CrossLinked",
                    [](const Card &c, uint32_t f0, uint32_t) {
                        c.set_fat(f0 + 3, f0 + 1);
                        c.set_fat(f0 + 4, 0);
                    },
                    {0},
                    {1, 2},
                    "refused"},
        ReclaimCase{
            "Loops", [](const Card &c, uint32_t f0, uint32_t) { c.set_fat(f0 + 2, f0); }, {0, 1, 2}, {3, 4}, "whole"},
        ReclaimCase{"LeavesIntoAnotherFolder",
                    [](const Card &c, uint32_t f0, uint32_t photo) { c.set_fat(f0 + 1, photo); },
                    {0, 1},
                    {3, 4},
                    "whole"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace cardtest
