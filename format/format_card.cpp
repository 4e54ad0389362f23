/*
 * Drives the card library through a format, from reading the disk size to formatting the card file
 * system slot. The size is judged before the first change to the card, and the slot sizes follow
 * from it. partition_and_format returns a failure as a value, and format_card turns that into a
 * thrown message. The FAT32 slot gets no file system here.
 */
#include "format_card.hpp"

#include "errors.hpp"
#include "folder_plan.hpp"
#include "jekt.h"

namespace jektcli {

std::optional<LibraryFailure> partition_and_format(const std::string &device, uint64_t fat_mib, bool brix,
                                                   int proportion, CardLayout *layout, const StepReport &report) {
    const char *name = device.c_str();
    auto fail = [&](int stage, int code) {
        report(kStepFailed, stage);
        return LibraryFailure{stage, code};
    };
    report(kStepBegun, 0);
    stDEVICE_INFO info{};
    if (int code = CL_Marl_Get_Master_Device_Info(name, &info); code != JEKT_OK || info.sectors < 2)
        return fail(kStageDiskInfo, code);
    // Stored before the size refusal below, so that format_card can tell a card that is too small
    // from a failed query, which leaves it 0.
    layout->disk_sectors = info.sectors;
    // Sectors of 512 bytes, so half their number is KiB; a 200 MiB slot takes 204800 of them.
    const uint64_t kib = info.sectors / 2;
    // The remainder would wrap below zero; refusing here keeps the card as it was.
    if (kib <= fat_mib * 1024 && brix)
        return fail(kStageDiskInfo, 0);
    // The first call that changes the card; a failure from here on leaves it without its old
    // layout.
    if (int code = CL_Marl_Delete_Partition(name, 7); code != JEKT_OK)
        return fail(kStageDelete, code);
    report(kStepDeleted, 0);
    int slot = 0, sectors = 0;
    if (fat_mib != 0) {
        if (int code = CL_Marl_Create_Partition(name, 1, fat_mib, &slot, &sectors); code != JEKT_OK)
            return fail(kStageCreateFat, code);
        report(kStepFatCreated, 0);
    }
    // Rounded down to whole MiB: 62333952 sectors are 31166976 KiB, less 204800 leaves 30962176,
    // which gives 30236 MiB.
    layout->card_fs_mib = kib > fat_mib * 1024 ? (kib - fat_mib * 1024) / 1024 : 0;
    if (layout->card_fs_mib != 0) {
        if (int code = CL_Marl_Create_Partition(name, 2, layout->card_fs_mib, &slot, &sectors); code != JEKT_OK)
            return fail(kStageCreateCardFs, code);
        layout->card_fs_sectors = uint32_t(sectors);
        report(kStepCardFsCreated, 0);
    }
    if (!brix) {
        report(kStepLibraryDone, 0);
        return std::nullopt;
    }
    // The fallback to plan 1 keeps the table from being empty, as folder_table returns nothing for
    // an unknown proportion.
    std::vector<uint8_t> table = folder_table(folder_shares(proportion) ? proportion : 1);
    if (int code = CL_Marl_Format(name, name, 2, 2, table.data()); code != JEKT_OK)
        return fail(kStageFormat, code);
    report(kStepCardFsFormatted, 0);
    report(kStepLibraryDone, fat_mib != 0 ? 1 : 0);
    return std::nullopt;
}

CardLayout format_card(const std::string &device, int proportion) {
    // Checked before the card is touched, because partition_and_format would quietly use plan 1
    // instead.
    if (!folder_shares(proportion))
        throw UsageError("the proportion must be 1, 2 or 3");
    // Indexed by FormatStage, so the order here must follow that enum.
    static const char *const kStageNames[] = {"finding disk information", "deleting partitions",
                                              "creating the FAT32 partition", "creating the card file system partition",
                                              "formatting the card file system partition"};
    CardLayout layout;
    std::optional<LibraryFailure> failed =
        partition_and_format(device, kFatSlotMib, true, proportion, &layout, [](int, int) {});
    if (!failed)
        return layout;
    // Code 0 together with a known disk size means the card was refused for lack of room, not that
    // a library call failed.
    if (failed->stage == kStageDiskInfo && failed->code == 0 && layout.disk_sectors != 0)
        throw Failure("formatting " + device + " failed: the card is too small");
    throw Failure("formatting " + device + " failed while " + kStageNames[failed->stage] + ": library code " +
                  std::to_string(failed->code));
}

} // namespace jektcli
