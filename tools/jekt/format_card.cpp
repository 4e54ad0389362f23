/*
 * Lays out a whole card through the card library: old partitions are deleted, a fixed-size FAT32
 * slot is created, and the remaining space becomes the card file system slot, which is then
 * formatted. The steps build on each other and run in this order, each stopping the work with a
 * Failure that names it. Only the second slot is formatted here; the FAT32 slot is just created.
 */
#include "format_card.hpp"

#include "errors.hpp"
#include "folder_plan.hpp"
#include "jekt.h"
#include "library.hpp"

namespace jektcli {

namespace {

void check_step(int code, const std::string& device, const std::string& step) {
    if (code != JEKT_OK)
        throw Failure("formatting " + device + " failed while " + step + ": " + describe_code(code));
}

} // namespace

CardLayout format_card(const std::string& device, int proportion) {
    std::vector<uint8_t> table = folder_table(proportion);
    // An unusable proportion is refused before the device is touched, so a wrong argument cannot
    // cost the card its partitions.
    if (table.empty())
        throw UsageError("the proportion must be 1, 2 or 3");
    const char* name = device.c_str();
    CardLayout layout;

    stDEVICE_INFO info{};
    check_step(CL_Marl_Get_Master_Device_Info(name, &info), device, "finding disk information");
    layout.disk_sectors = info.sectors;
    // Two 512-byte sectors make one KiB. The card must be larger than the FAT32 slot, or the
    // unsigned subtraction further down would wrap to a huge size.
    uint64_t kib = info.sectors / 2;
    if (info.sectors < 2 || kib <= kFatSlotMib * 1024)
        throw Failure("formatting " + device + " failed: the card is too small");
    check_step(CL_Marl_Delete_Partition(name, 7), device, "deleting partitions");

    int slot = 0, sectors = 0;
    check_step(CL_Marl_Create_Partition(name, 1, kFatSlotMib, &slot, &sectors), device,
               "creating the FAT32 partition");
    // Rounded down to whole MiB. With 1,000,000 sectors, kib is 500,000; less 204,800 for the
    // FAT32 slot leaves 295,200 KiB, so 288 MiB are asked for.
    layout.card_fs_mib = (kib - kFatSlotMib * 1024) / 1024;
    check_step(CL_Marl_Create_Partition(name, 2, layout.card_fs_mib, &slot, &sectors), device,
               "creating the card file system partition");
    layout.card_fs_sectors = uint32_t(sectors);

    check_step(CL_Marl_Format(name, name, 2, 2, table.data()), device,
               "formatting the card file system partition");
    return layout;
}

} // namespace jektcli
