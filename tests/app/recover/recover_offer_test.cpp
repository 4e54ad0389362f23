// The offer to recover a cut recording, with the dialogs answered by the test.
#include "cut_slots.h"
#include "recover_offer.h"
#include "recovery_fixture.h"
#include "string_table.h"
#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace recovery_test;

namespace {

QString q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// Runs recovery on real files made once for the suite, with the dialogs replaced by lambdas that
// record into the fixture. The files are shared between tests, but each test gets a new fixture,
// so the recorded texts start empty and the folder count at 0.
class RecoverOffer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(TestDir() / "card" / "DRIVING");
        fs::create_directories(TestDir() / "out");
        MakeRecording((TestDir() / "card" / "DRIVING" / "20240517_083000_NF_C1.mp4").string(), 1, 320, 180, 1);
        // The uncut original stays outside the card folder and is not handed over as a source, so
        // recovery has to work from another recording.
        MakeRecording((TestDir() / "whole.mp4").string(), 2, 320, 180, 2);
        // This one differs in resolution, for the test in which the reference is refused.
        MakeRecording((TestDir() / "wide.mp4").string(), 1, 640, 360, 3);
        CutAt((TestDir() / "whole.mp4").string(), cut().string(), 20000);
    }
    static fs::path cut() { return TestDir() / "card" / "DRIVING" / "20240517_083100_NF_C1.mp4"; }
    static fs::path finished() { return TestDir() / "card" / "DRIVING" / "20240517_083000_NF_C1.mp4"; }

    // Dialogs that answer as told and remember what they were shown.
    dashview::RecoverOfferDialogs dialogs(bool yes, const QString &folder) {
        dashview::RecoverOfferDialogs d;
        d.confirm = [this, yes](const QString &question) {
            asked = question;
            return yes;
        };
        d.chooseFolder = [this, folder] {
            ++folderAsked;
            return folder;
        };
        d.inform = [this](const QString &message) { told = message; };
        d.kept = [this](const QString &message) { kept = message; };
        return d;
    }

    QString asked, told, kept;
    int folderAsked = 0;
};

TEST_F(RecoverOffer, RecoversIntoTheChosenFolderAndNeverOverwrites) {
    // The cut file is in the list as well, next to the finished one that can serve as the
    // reference.
    QStringList sources{q(finished()), q(cut())};
    QString first =
        dashview::OfferRecovery(dialogs(true, q(TestDir() / "out")), testops::PosixOps(), q(cut()), sources);
    EXPECT_TRUE(asked.contains("20240517_083100_NF_C1.mp4")) << asked.toStdString();
    // The plain name is expected first, so the out folder must not hold this file beforehand.
    EXPECT_EQ(first, q(TestDir() / "out" / "20240517_083100_NF_C1.mp4"));
    EXPECT_FALSE(ReadPackets(first.toStdString()).empty());
    // The cut fell inside the second's samples: what came back is said in seconds.
    EXPECT_TRUE(kept.startsWith("20240517_083100_NF_C1.mp4: kept ")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(" written.")) << kept.toStdString();
    // The same call again finds the name taken and has to number the new file instead of replacing
    // the first.
    QString second =
        dashview::OfferRecovery(dialogs(true, q(TestDir() / "out")), testops::PosixOps(), q(cut()), sources);
    EXPECT_EQ(second, q(TestDir() / "out" / "20240517_083100_NF_C1 (2).mp4"));
    // Success is reported through the kept message; inform is left for failures.
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
}

TEST_F(RecoverOffer, DeclinedOrCancelledDoesNothing) {
    QStringList sources{q(finished())};
    EXPECT_TRUE(dashview::OfferRecovery(dialogs(false, q(TestDir() / "out")), testops::PosixOps(), q(cut()), sources)
                    .isEmpty());
    // Saying no must end the offer before the folder dialog comes up.
    EXPECT_EQ(folderAsked, 0);
    EXPECT_TRUE(dashview::OfferRecovery(dialogs(true, QString()), testops::PosixOps(), q(cut()), sources).isEmpty());
    // The refused offer left the count at 0, so this 1 belongs to the second offer, which ends at
    // the empty folder.
    EXPECT_EQ(folderAsked, 1);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(RecoverOffer, TellsWhyNothingWasRecovered) {
    fs::path out = TestDir() / "out-none";
    fs::create_directories(out);
    // The cut file is the only source here, and it cannot be its own reference.
    EXPECT_TRUE(dashview::OfferRecovery(dialogs(true, q(out)), testops::PosixOps(), q(cut()), {q(cut())}).isEmpty());
    EXPECT_EQ(told, dashview::res::LoadString(dashview::res::IDS_RECOVER_NO_REFERENCE));

    // A finished recording of another resolution is refused with the reason.
    fs::path wide = TestDir() / "card" / "DRIVING" / "20240517_082900_NF_C1.mp4";
    // Overwriting lets the test run again in a folder that still holds the copy.
    fs::copy_file(TestDir() / "wide.mp4", wide, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(dashview::OfferRecovery(dialogs(true, q(out)), testops::PosixOps(), q(cut()), {q(wide)}).isEmpty());
    EXPECT_TRUE(told.contains("640x360")) << told.toStdString();
    // Neither refusal may leave a partial file behind. The folder is used by this test alone, so
    // anything in it would come from these two calls.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RecoverOffer, ASlotsCutChannelsAreRecoveredWithOneQuestionIntoOneFolder) {
    const fs::path second = TestDir() / "card" / "DRIVING" / "20240517_083100_NF_C2.mp4";
    const fs::path finishedSecond = TestDir() / "card" / "DRIVING" / "20240517_083000_NF_C2.mp4";
    // The second channel is a copy of the first, so both are cut at the same place and both have a
    // finished partner.
    fs::copy_file(cut(), second, fs::copy_options::overwrite_existing);
    fs::copy_file(finished(), finishedSecond, fs::copy_options::overwrite_existing);
    fs::path out = TestDir() / "out-slot";
    fs::create_directories(out);
    // A slot has three places for paths. The third is empty here, and the count of 2 covers only
    // the filled ones.
    dashview::CGroupFile slot{"20240517_083100_NF", {cut().string(), second.string(), ""}, 2};
    dashview::CGroupFile whole{"20240517_083000_NF", {finished().string(), finishedSecond.string(), ""}, 2};

    const std::set<std::string> cutFiles = dashview::FindCutFiles(testops::PosixOps(), {whole, slot});
    // Only the two cut files may be found: neither the finished recordings nor the empty third
    // path belongs in the set.
    EXPECT_EQ(cutFiles, (std::set<std::string>{cut().string(), second.string()}));
    const QStringList cutChannels = dashview::CutChannels(slot, cutFiles);
    ASSERT_EQ(cutChannels.size(), 2);
    EXPECT_TRUE(dashview::CutChannels(whole, cutFiles).isEmpty());

    // The references come from the channels of both slots, while only the cut channels are to be
    // recovered.
    const QStringList got = dashview::OfferRecoveries(dialogs(true, q(out)), testops::PosixOps(), cutChannels,
                                                      dashview::AllChannelFiles({whole, slot}));
    EXPECT_EQ(folderAsked, 1);
    // The single question has to name both files, as the user answers for both at once.
    EXPECT_TRUE(asked.contains("_C1.mp4") && asked.contains("_C2.mp4")) << asked.toStdString();
    ASSERT_EQ(got.size(), 2);
    EXPECT_FALSE(ReadPackets(got[0].toStdString()).empty());
    EXPECT_FALSE(ReadPackets(got[1].toStdString()).empty());

    // Results are matched to the cut channels by position, so got must keep the order of
    // cutChannels.
    const dashview::CGroupFile played = dashview::WithRecovered(slot, cutChannels, got);
    EXPECT_EQ(played.strPath[0], got[0].toStdString());
    EXPECT_EQ(played.strPath[1], got[1].toStdString());
    EXPECT_EQ(played.nFiles, 2);
}

TEST(CutSlots, AChannelThatWasNotRecoveredIsLeftOut) {
    dashview::CGroupFile slot{"k", {"/c/a_C1.mp4", "/c/a_C2.mp4", "/c/a_C3.mp4"}, 3};
    // Channel 1 is replaced by its recovered file, and channel 2 stays because it was not cut.
    // Channel 3 was cut but has an empty result, so its place is blanked without moving the others
    // and the count drops from 3 to 2.
    const dashview::CGroupFile played =
        dashview::WithRecovered(slot, {"/c/a_C1.mp4", "/c/a_C3.mp4"}, {"/out/a_C1.mp4", ""});
    EXPECT_EQ(played.strPath, (std::array<std::string, 3>{"/out/a_C1.mp4", "/c/a_C2.mp4", ""}));
    EXPECT_EQ(played.nFiles, 2);
}

} // namespace
