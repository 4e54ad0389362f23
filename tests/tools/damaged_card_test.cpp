// The reading commands on crafted damaged cards: each damage gives every
// command its exit status and message, and no reading command changes a
// byte of the image (nothing deleted, no chain cut, no repair).
#include <QCryptographicHash>
#include <QFile>

#include <filesystem>
#include <functional>

#include "../cardfs/card_image.h"
#include "harness.hpp"

namespace jekttest {
namespace {

using cardtest::Card;
using cardtest::FolderLayout;

// The times in the names run in the same order as the slots: SetUp puts A, B and C in slots 0, 1
// and 2. Expected texts such as "slot 2" and the suffix "~2" hold only while C stays in slot 2.
const std::string kA = "20240101_100000_A.mp4"; // oldest: 3 clusters
const std::string kB = "20240101_100100_B.mp4"; // 2 clusters
const std::string kC = "20240101_100200_C.mp4"; // newest: 1 cluster

// Fingerprint of the whole image, taken before the first command and after each one. The file is
// streamed through the hash instead of being loaded at once. If the image can no longer be opened
// after a command, the sentence returned differs from the digest taken before, so the comparison
// fails and shows the path.
std::string sha256(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + path;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

// Small card: DATA (60 %) and PHOTO (40 %) of 1024 files each.
cardtest::CardPlan small_card() {
    // Each case builds this card afresh and hashes all of it after every command, so the run time
    // of the suite grows with disk_bytes.
    cardtest::CardPlan plan;
    plan.disk_bytes = 32 * cardtest::kMiB;
    plan.fat_mib = 4;
    // The order matters: DATA is folder 0 and PHOTO folder 1. The DuplicateFolderName case expects
    // "folder 1" and "DATA~1", and it finds PHOTO's root directory entry as the second one.
    plan.folders = {{"DATA", 60, 1024, 5}, {"PHOTO", 40, 1024, 5}};
    return plan;
}

// Where a card names things, for the damage and its expected messages.
struct Damaged {
    // These are references, so a Damaged must not outlive the card it was built from. The damage
    // is written through them into the image file itself, which the commands then read.
    const Card &card;
    const FolderLayout &data;
    const FolderLayout &photo;
    // Expected cluster numbers are counted from here, not written out, so a changed card plan
    // moves them along. The folder's entry area begins at data.start_cluster, ahead of this first
    // file cluster.
    uint32_t f0() const { return data.fc_start; } // A: f0..f0+2, B: f0+3..f0+4, C: f0+5
    std::string n(uint32_t v) const { return std::to_string(v); }

    // Points a file at another first cluster without touching its chain. As in any FAT directory
    // entry, the number is split in two 16-bit halves, the high one at byte 20 and the low one at
    // byte 26. For 70000 that is 1 and 4464, since 1 * 65536 + 4464 = 70000. The entry itself
    // starts 96 bytes into the slot, behind three 32-byte name entries.
    void set_first(uint32_t slot, uint32_t cluster) const {
        uint64_t at = card.slot_offset(data, slot) + 96;
        uint16_t hi = uint16_t(cluster >> 16), lo = uint16_t(cluster);
        card.image().write(at + 20, &hi, 2);
        card.image().write(at + 26, &lo, 2);
    }
    // The size field is byte 28 of the short entry, and 96 + 28 = 124 within the slot. Only the
    // recorded size changes; the chain stays as long as it was, which is what the size cases play
    // on.
    void set_size(uint32_t slot, uint32_t size) const {
        card.image().put_u32(card.slot_offset(data, slot) + 124, size);
    }
    // Here the offset counts from the start of the slot, not from the short entry, so a caller
    // adds 96 or the offset of a name entry itself.
    void set_byte(uint32_t slot, uint32_t offset, uint8_t value) const {
        card.image().write(card.slot_offset(data, slot) + offset, &value, 1);
    }
    // Replaces slot 2 (C) with a file of another name, same chain.
    void rename_newest(const std::string &name) const {
        // Size, chain length and first cluster repeat what SetUp gave C, so the name is the one
        // thing that differs and the final check of get can still expect 1000 bytes at f0 + 5.
        cardtest::place_files(card, data, {{2, name, 1000, 1, f0() + 5}});
    }
};

// An expected outcome: exit status and a piece of stdout or stderr ("" any).
struct Outcome {
    // The text is looked for anywhere in stdout followed by stderr. An empty text is found at
    // once, so such an expectation checks the exit status alone.
    int exit_code = 0;
    std::string text;
};

// Cases are filled in by position: name, damage, get target, then ls, info, get, fsck and, if
// given, repair. A case that leaves out the last one gets an empty function, which the test reads
// as "do not run repair".
struct DamageCase {
    std::string name;
    std::function<void(const Damaged &)> damage;
    // With an empty target the get expectation is never called; the cases then pass fixed(0) just
    // to keep the fsck expectation in its place.
    std::string get_target; // the file `get` copies; empty: get is not run
    // Each expectation may name clusters; it is built once the card exists.
    std::function<Outcome(const Damaged &)> ls, info, get, fsck;
    std::function<Outcome(const Damaged &)> repair; // empty: repair is not run
};

Outcome exits(int code, std::string text = "") {
    return {code, std::move(text)};
}
// For outcomes that name no cluster or path of the card. The code and text are captured by value,
// because the function is called long after the arguments of the case table are gone.
std::function<Outcome(const Damaged &)> fixed(int code, std::string text = "") {
    return [=](const Damaged &) { return exits(code, text); };
}
// The closing newline is part of the text searched for, so a match also proves that the message
// ends there and has nothing appended.
std::string warning(const std::string &what) {
    return "jekt: warning: damaged " + what + "\n";
}
std::string file_warning(const std::string &name, const std::string &why) {
    return warning("file /DATA/" + name + ": " + why);
}
// A damage of B: listing and info warn with `why`, get B fails with it,
// fsck finds `finding`.
DamageCase damage_of_b(std::string name, std::function<void(const Damaged &)> damage,
                       std::function<std::string(const Damaged &)> why,
                       std::function<std::string(const Damaged &)> finding) {
    // A damaged file does not make a listing fail: ls and info exit 0 and warn, while get of that
    // file and fsck exit 1. `why` and `finding` are separate because fsck words some damages
    // differently, such as "its folder" where the others say "the folder".
    auto warned = [why](const Damaged &d) { return exits(0, file_warning(kB, why(d))); };
    return {std::move(name),
            std::move(damage),
            kB,
            warned,
            warned,
            [why](const Damaged &d) { return exits(1, "the file is damaged: " + why(d) + "\n"); },
            [finding](const Damaged &d) { return exits(1, "/DATA/" + kB + ": " + finding(d) + "\n"); }};
}

// The table is built while tests are being registered, before any card exists. Code placed
// directly in it must therefore not touch a card; whatever needs one belongs in the lambdas, which
// the test calls with its own Damaged.
std::vector<DamageCase> damage_cases() {
    std::vector<DamageCase> cases;
    // The baseline that proves the crafted card itself raises no complaint. B is 2 * 131072 - 100
    // = 262044 bytes, the number that ls and get report throughout the table. The spaces belong to
    // the expected column layout.
    cases.push_back({"Healthy", [](const Damaged &) {}, kB, fixed(0, "      262044  " + kB + "\n"), fixed(0, "  DATA"),
                     fixed(0, "262044 bytes to"), fixed(0, "clean\n")});
    cases.push_back(damage_of_b(
        "SizeBeyondTheFolder", [](const Damaged &d) { d.set_size(1, 0xFFFFFFFF); },
        [](const Damaged &) { return std::string("size 4294967295 does not fit the folder"); },
        [](const Damaged &) { return std::string("size 4294967295 does not fit its folder"); }));
    // The oldest entry unbelievable: the entries after it are still listed.
    cases.push_back({"OldestSizeBeyondTheFolder", [](const Damaged &d) { d.set_size(0, 0xFFFFFFFF); }, kB,
                     fixed(0, "      262044  " + kB + "\n        1000  " + kC + "\n"),
                     fixed(0, file_warning(kA, "size 4294967295 does not fit the folder")), fixed(0, "262044 bytes to"),
                     fixed(1, "size 4294967295 does not fit its folder")});
    // 3 * 131072 = 393216 bytes need three clusters and B's chain has two. The size would still
    // fit the folder, so this reaches the comparison with the chain and not the check of the case
    // above.
    cases.push_back(damage_of_b(
        "SizeBeyondTheChain", [](const Damaged &d) { d.set_size(1, 3 * 131072); },
        [](const Damaged &) { return std::string("size 393216 is larger than its chain of 2 clusters"); },
        [](const Damaged &) { return std::string("chain of 2 clusters is shorter than its size 393216"); }));
    // B's last cluster, f0 + 4, leads back to its first, f0 + 3, instead of ending the chain. A
    // reader that followed it without noticing would never finish.
    cases.push_back(damage_of_b(
        "ChainLoops", [](const Damaged &d) { d.card.set_fat(d.f0() + 4, d.f0() + 3); },
        [](const Damaged &d) {
            return "chain loops at cluster " + d.n(d.f0() + 4) + " back to cluster " + d.n(d.f0() + 3);
        },
        [](const Damaged &d) {
            return "chain loops at cluster " + d.n(d.f0() + 4) + " back to cluster " + d.n(d.f0() + 3);
        }));
    {
        // The shortest possible loop: C's one cluster names itself as its successor, so both
        // numbers in the message are f0 + 5.
        auto why = [](const Damaged &d) {
            return "chain loops at cluster " + d.n(d.f0() + 5) + " back to cluster " + d.n(d.f0() + 5);
        };
        cases.push_back({"NewestChainLoopsOnItself", [](const Damaged &d) { d.card.set_fat(d.f0() + 5, d.f0() + 5); },
                         kC, [why](const Damaged &d) { return exits(0, file_warning(kC, why(d))); },
                         [why](const Damaged &d) { return exits(0, file_warning(kC, why(d))); },
                         [why](const Damaged &d) { return exits(1, "the file is damaged: " + why(d) + "\n"); },
                         [why](const Damaged &d) { return exits(1, why(d)); }});
    }
    // Builds the message for a first cluster that is wrong: 0 selects the start of DATA's entry
    // area, 1 the first file cluster of PHOTO. The last valid cluster is f0 + fc_clusters - 1, as
    // the range in the message includes both ends.
    auto outside = [](uint32_t first) {
        return [first](const Damaged &d) {
            return "first cluster " + d.n(first == 0 ? d.data.start_cluster : d.photo.fc_start) +
                   " lies outside the folder's file area (clusters " + d.n(d.f0()) + " to " +
                   d.n(d.f0() + d.data.fc_clusters - 1) + ")";
        };
    };
    auto outside_finding = [](uint32_t first) {
        return [first](const Damaged &d) {
            return "first cluster " + d.n(first == 0 ? d.data.start_cluster : d.photo.fc_start) + " outside its folder";
        };
    };
    cases.push_back(damage_of_b(
        "FirstClusterInTheEntryArea", [](const Damaged &d) { d.set_first(1, d.data.start_cluster); }, outside(0),
        outside_finding(0)));
    cases.push_back(damage_of_b(
        "FirstClusterInAnotherFolder", [](const Damaged &d) { d.set_first(1, d.photo.fc_start); }, outside(1),
        outside_finding(1)));
    // B's first cluster points into `where` (0: DATA's entry area, 1: PHOTO's files).
    auto chain_into = [](const char *name, int where) {
        // Unlike the two cases above, B's first cluster stays valid and the link after it goes
        // astray. The commands name both the cluster left and the one it leads to; fsck names only
        // the cluster left.
        auto target = [where](const Damaged &d) { return where == 0 ? d.data.start_cluster : d.photo.fc_start; };
        return damage_of_b(
            name, [target](const Damaged &d) { d.card.set_fat(d.f0() + 3, target(d)); },
            [target](const Damaged &d) {
                return "chain leaves the folder's file area at cluster " + d.n(d.f0() + 3) +
                       " (next: " + d.n(target(d)) + ")";
            },
            [](const Damaged &d) { return "chain leaves its folder at cluster " + d.n(d.f0() + 3); });
    };
    cases.push_back(chain_into("ChainIntoTheEntryArea", 0));
    cases.push_back(chain_into("ChainIntoAnotherFolder", 1));
    // B runs into A's second cluster: A, whose own chain is whole, is refused too.
    cases.push_back(
        {"CrossLinkedChains", [](const Damaged &d) { d.card.set_fat(d.f0() + 3, d.f0() + 1); }, kA,
         [](const Damaged &d) {
             return exits(0, file_warning(kA, "cluster " + d.n(d.f0() + 1) + " is shared with another file"));
         },
         [](const Damaged &d) {
             return exits(0, file_warning(kB, "cluster " + d.n(d.f0() + 1) + " is shared with another file"));
         },
         [](const Damaged &d) {
             return exits(1, "the file is damaged: cluster " + d.n(d.f0() + 1) + " is shared with another file\n");
         },
         [](const Damaged &d) {
             return exits(1, "/DATA/" + kB + ": cluster " + d.n(d.f0() + 1) + " is shared with another file (/DATA/" +
                                 kA + ")\n");
         }});
    // One bad newest entry: the card still mounts, only that entry is bad.
    cases.push_back(
        {"NewestEntryPointsPastTheVolume", [](const Damaged &d) { d.set_first(2, 70000); }, kB,
         [](const Damaged &d) {
             return exits(0, file_warning(kC, "first cluster 70000 lies outside the folder's file area (clusters " +
                                                  d.n(d.f0()) + " to " + d.n(d.f0() + d.data.fc_clusters - 1) + ")"));
         },
         fixed(0, "  DATA"), fixed(0, "262044 bytes to"),
         fixed(1, "/DATA/" + kC + ": first cluster 70000 outside its folder\n")});
    // Byte 11 of a FAT short entry holds the attributes, and 0x10 marks a directory.
    cases.push_back({"NewestEntryIsNotAFile", [](const Damaged &d) { d.set_byte(2, 96 + 11, 0x10); }, kB,
                     fixed(0, warning("entry /DATA slot 2: not a file entry (attribute 0x10), kept on the card")),
                     fixed(0, warning("entry /DATA slot 2: not a file entry (attribute 0x10), kept on the card")),
                     fixed(0, "262044 bytes to"), fixed(1, "DATA: slot 2 holds an entry that cannot be decoded\n")});
    // Names the card should never hold: fsck names them, escaped.
    cases.push_back({"NameWithEscapeSequence", [](const Damaged &d) { d.rename_newest("\x1b[2J_wipes_screen.mp4"); },
                     "", fixed(0), fixed(0), fixed(0),
                     fixed(1, "/DATA/\\x1b[2J_wipes_screen.mp4: the name holds control characters\n")});
    cases.push_back({"NameWithSlash", [](const Damaged &d) { d.rename_newest("20240101/100200_C.mp4"); }, "", fixed(0),
                     fixed(0), fixed(0), fixed(1, "/DATA/20240101/100200_C.mp4: the name holds '/'\n")});
    // A C++ hex escape takes in every hex digit that follows it. The underscore ends this one; a
    // letter from a to f or a digit in its place would change the byte.
    cases.push_back({"NameAboveAscii", [](const Damaged &d) { d.rename_newest("caf\xe9_recording.mp4"); }, "", fixed(0),
                     fixed(0), fixed(0), fixed(1, "/DATA/caf\\xe9_recording.mp4: the name holds bytes above 0x7E\n")});
    // A second file of a name is listed, and copied, by its slot.
    cases.push_back({"DuplicateFileName", [](const Damaged &d) { d.rename_newest(kB); }, kB + "~2",
                     fixed(0, "      262044  " + kB + "\n        1000  " + kB + "~2\n"),
                     fixed(0, file_warning(kB + "~2", "an older file of the folder has the same name; listed by its "
                                                      "slot")),
                     fixed(0, "1000 bytes to"),
                     fixed(1, "/DATA/" + kB + ": the name appears more than once in the folder (slot 2)\n")});
    cases.push_back({"DuplicateFolderName",
                     [](const Damaged &d) {
                         // PHOTO's root directory entry, second of the root cluster.
                         d.card.image().write(d.card.cluster_offset(2) + 32, "DATA    ", 8);
                     },
                     "", fixed(0, "DATA~1:\n  (no files)\n"),
                     fixed(0, warning("folder /DATA: the name appears more than once; this one (folder 1) is /DATA~1")),
                     fixed(0), fixed(1, "folder name DATA appears more than once\n")});
    // The newest entry's name ends before its first character.
    cases.push_back({"EmptyName", [](const Damaged &d) { d.set_byte(2, 64 + 1, 0); }, "unnamed~2",
                     fixed(0, "      262044  " + kB + "\n        1000  unnamed~2\n"),
                     fixed(0, file_warning("unnamed~2", "the entry holds no name; listed by its slot")),
                     fixed(0, "1000 bytes to"), fixed(1, "DATA: slot 2 holds an entry that cannot be decoded\n")});
    // A keeps its three clusters although 100 bytes need one. Nothing is lost to a reader, so ls
    // and info are only required to exit 0, and the surplus is expected from fsck alone.
    cases.push_back({"SizeFarSmallerThanItsChain", [](const Damaged &d) { d.set_size(0, 100); }, kB, fixed(0), fixed(0),
                     fixed(0, "262044 bytes to"),
                     fixed(1, "/DATA/" + kA + ": chain of 3 clusters is longer than its size 100 needs (1)\n")});
    cases.push_back({"FoldersOverlapByOneCluster",
                     [](const Damaged &d) { d.card.image().put_u32(d.card.part_offset(1) + 8, d.data.clusters + 1); },
                     kB, fixed(0), fixed(0), fixed(0, "262044 bytes to"),
                     [](const Damaged &d) {
                         return exits(1, "folders DATA and PHOTO overlap at clusters " + d.n(d.photo.start_cluster) +
                                             " to " + d.n(d.photo.start_cluster) + "\n");
                     }});
    cases.push_back({"AllocationTableHeadZeroed",
                     [](const Damaged &d) { d.card.image().fill(d.card.fat_offset(0), 12, 0); }, kB, fixed(0), fixed(0),
                     fixed(0, "262044 bytes to"),
                     fixed(1, "the allocation table's first entries (clusters 0 to 2) are damaged\n")});
    // Boot code in the partition table begins with a jump, as a FAT boot sector does.
    cases.push_back({"PartitionTableBeginsWithAJump",
                     [](const Damaged &d) {
                         const uint8_t jump[3] = {0xEB, 0x63, 0x90};
                         d.card.image().write(0, jump, 3);
                     },
                     kB, fixed(0, "      262044  " + kB + "\n"), fixed(0, "  DATA"), fixed(0, "262044 bytes to"),
                     fixed(0, "clean\n")});
    // The recordings inside the image are still copied off; the cut-off end is told.
    cases.push_back({"ImageCutShortOfItsPartition",
                     [](const Damaged &d) {
                         // Losing 100 bytes leaves the last sector incomplete, and it counts as
                         // missing whole: the message says 1 sector. B lies well before the end,
                         // so its copy must still succeed.
                         std::filesystem::resize_file(d.card.path, std::filesystem::file_size(d.card.path) - 100);
                     },
                     kB,
                     fixed(0, warning("card: the device ends 1 sectors before its card file system partition does; the "
                                      "recordings that lie past its end cannot be read")),
                     fixed(0, "  DATA"), fixed(0, "262044 bytes to"),
                     fixed(1, "the disk ends 1 sectors before the card file system partition does\n")});
    // Damage that keeps the card from opening: every command says the same.
    auto refused = [](std::string why) {
        // The whole line is expected, with the path of the card and the final newline. The path is
        // known only when the test runs, so it is taken from the Damaged.
        return
            [why](const Damaged &d) { return exits(1, "jekt: cannot open card " + d.card.path + ": " + why + "\n"); };
    };
    const std::string unreadable = "code 41 (reading the device failed)";
    // The partition is made to start at sector 100000000, while the 32 MiB image has 65536 sectors
    // of 512 bytes. The three commands that open the card give a code; fsck says what is wrong and
    // exits 2, its status here for a card it cannot check, as against 1 for damage it found.
    cases.push_back({"PartitionPastTheDisk", [](const Damaged &d) { d.card.image().put_u32(430 + 8, 100000000); }, kB,
                     refused(unreadable), refused(unreadable), refused(unreadable),
                     fixed(2, "the card file system partition does not fit the disk\n")});
    // Refused in words, which fsck and repair say too.
    using Why = std::function<std::string(const Damaged &)>;
    // Adds a case in which one reason has to appear in all five commands. ls, info and get exit 1
    // with it after the card's path; fsck and repair exit 2 and are only held to ": " and the
    // reason, whatever stands before. The lambda appends to `cases` itself, so it is of use only
    // inside this function.
    auto unreadable_card = [&](std::string name, std::function<void(const Damaged &)> damage, Why why) {
        auto refusal = [why](const Damaged &d) {
            return exits(1, "jekt: cannot open card " + d.card.path + ": " + why(d));
        };
        auto unreadable = [why](const Damaged &d) { return exits(2, ": " + why(d)); };
        cases.push_back({std::move(name), std::move(damage), kB, refusal, refusal, refusal, unreadable, unreadable});
    };
    auto said = [](std::string why) { return [why](const Damaged &) { return why; }; };
    // The folder count is the second 32-bit field of sector 1. The values 10 and 0 in these two
    // cases lie just outside the permitted 1 to 9 on either side.
    unreadable_card(
        "TenFolders", [](const Damaged &d) { d.card.image().put_u32(d.card.part_offset(1) + 4, 10); },
        said("the folder table holds 10 folders (1 to 9 are possible)"));
    unreadable_card(
        "NoFolders", [](const Damaged &d) { d.card.image().put_u32(d.card.part_offset(1) + 4, 0); },
        said("the folder table holds 0 folders (1 to 9 are possible)"));
    // Here the whole sector is zero and not just the count, and the answer must differ from that
    // of NoFolders: the table itself is told to be damaged, not to hold 0 folders.
    unreadable_card(
        "FolderTableZeroed", [](const Damaged &d) { d.card.image().fill(d.card.part_offset(1), 512, 0); },
        said("the folder table (sector 1 of the card file system) is damaged or was never written"));
    // A zero first byte ends a FAT directory, so the root now appears to hold nothing. The folder
    // table still names two folders, and that mismatch is what gets reported.
    unreadable_card(
        "RootDirectoryZeroed", [](const Damaged &d) { d.card.image().fill(d.card.cluster_offset(2), 512, 0); },
        said("the folder table names 2 folders, the root directory only 0"));
    // Grown in the partition table (the image with it); the boot sector still
    // holds the sizes its volume was laid out by.
    unreadable_card(
        "PartitionGrownPastItsVolume",
        [](const Damaged &d) {
            // One MiB is 2048 sectors of 512 bytes, the amount added to the partition below.
            // Growing the image along with it keeps the partition within the disk, so that the
            // disagreement with the boot sector is the only damage.
            std::filesystem::resize_file(d.card.path, std::filesystem::file_size(d.card.path) + cardtest::kMiB);
            d.card.image().put_u32(430 + 12, d.card.geo.total_sectors + 2048);
        },
        [](const Damaged &d) {
            const uint32_t sectors = d.card.geo.total_sectors;
            return "the partition table gives the card file system " + d.n(sectors + 2048) +
                   " sectors, its boot sector " + d.n(sectors);
        });
    return cases;
}

class DamagedCard : public TempDirTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The library runs only while the card is being made and is stopped before anything is
        // written to the image directly. If the start fails, the assertion leaves SetUp and the
        // test body does not run.
        ASSERT_EQ(CL_Marl_Start(), 0);
        card_ = cardtest::make_card(path("card.img").string(), small_card());
        CL_Marl_Stop();
        const FolderLayout &data = card_.folder("DATA");
        const uint32_t f0 = data.fc_start;
        // Each entry reads slot, name, size, number of clusters, first cluster. Sizes are 100
        // bytes short of full clusters for A and B, so a copy rounded up to whole clusters would
        // have the wrong length. The three chains follow one another without a gap.
        cardtest::place_files(
            card_, data,
            {{0, kA, 3 * 131072 - 100, 3, f0}, {1, kB, 2 * 131072 - 100, 2, f0 + 3}, {2, kC, 1000, 1, f0 + 5}});
        // Gives B's two clusters known content, so that comparing a copy means more than comparing
        // its length.
        cardtest::Bytes content = cardtest::pattern(2 * 131072, 7);
        card_.image().write(card_.cluster_offset(f0 + 3), content.data(), content.size());
    }
    Card card_;
};

TEST_P(DamagedCard, ReadingCommandsReportItAndChangeNothing) {
    const DamageCase &c = GetParam();
    Damaged d{card_, card_.folder("DATA"), card_.folder("PHOTO")};
    // The damage goes in before the first hash, so `before` describes the damaged card. Any later
    // difference comes from a command, not from the crafting.
    c.damage(d);
    const std::string image = card_.path;
    const std::string before = sha256(image);
    struct Run {
        std::string label;
        std::vector<std::string> args;
        Outcome want;
    };
    std::vector<Run> runs = {
        {"ls", {"ls", image}, c.ls(d)}, {"info", {"info", image}, c.info(d)}, {"fsck", {"fsck", image}, c.fsck(d)}};
    // The target is the name as the listing shows it, suffix included, not always the name stored
    // on the card.
    if (!c.get_target.empty())
        runs.push_back({"get", {"get", image, "/DATA/" + c.get_target, path("out.mp4").string()}, c.get(d)});
    if (c.repair) // it writes nothing to a card it refuses
        runs.push_back({"repair", {"repair", image}, c.repair(d)});
    for (const Run &run : runs) {
        SCOPED_TRACE(run.label);
        // The commands run one after another on the same image. Hashing inside the loop, under the
        // trace label, ties a changed image to the first command that altered it.
        RunResult r = run_jekt(run.args);
        EXPECT_EQ(r.exit_code, run.want.exit_code) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(run.want.text), std::string::npos)
            << "wanted: " << run.want.text << "\nstdout:\n"
            << r.out << "stderr:\n"
            << r.err;
        if (run.label != "ls") { // the listing prints names as they are stored
            EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
        }
        EXPECT_EQ(sha256(image), before) << "a reading command changed the image";
    }
    // A case without a get counts as failed here, so it ends in the last branch, which holds
    // because nothing has written out.mp4.
    const int got = c.get_target.empty() ? 1 : c.get(d).exit_code;
    // The content is compared with bytes taken from the image itself. Successful gets fetch either
    // B, by its exact name, or the file in slot 2 under a name such as "unnamed~2"; a new case
    // that copies A successfully would need its own branch.
    if (c.get_target == kB && got == 0) {
        EXPECT_TRUE(read_bytes(path("out.mp4")) == card_.file_bytes(d.f0() + 3, 2 * 131072 - 100));
    } else if (got == 0) {
        EXPECT_TRUE(read_bytes(path("out.mp4")) == card_.file_bytes(d.f0() + 5, 1000));
    } else {
        EXPECT_FALSE(std::filesystem::exists(path("out.mp4"))) << "a failed get leaves no file";
    }
}

// GoogleTest makes the case name part of the test name, so it has to be unique in the table and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedCard, ::testing::ValuesIn(damage_cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace jekttest
