// Fuzz target: a small card whose key sectors (partition table, boot and
// folder table, allocation table, root directory, file entries) come from the
// input. The library mounts it, lists every folder, opens and reads every
// file and writes one more. Whatever the damage, it ends in an error code.
#include "jekt.h"
#include "memory_card.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace jekt::testing;

namespace {

constexpr uint64_t kDiskSectors = 4128; // 1 MiB slot 0 from sector 32, 1 MiB card file system
constexpr uint32_t kPart = 2080;
// Sectors the input replaces, 512 bytes each, in this order.
constexpr uint64_t kKeySectors[] = {0, kPart, kPart + 1, kPart + 32, kPart + 33, kPart + 33 + 256,
                                    kPart + 33 + 4 * 256};

std::shared_ptr<MemoryCard> g_base;

void put(stDEV_DESC *dev, const char *path, uint32_t size, bool close)
{
    std::vector<uint8_t> data(size, 0xA5);
    int fd = CL_Marl_File_Open(dev, path, "w", 0, 0, 0);
    CL_Marl_File_Write(dev, data.data(), int(size), fd);
    if (close)
        CL_Marl_File_Close(dev, fd);
}

std::shared_ptr<MemoryCard> make_base()
{
    auto card = std::make_shared<MemoryCard>(kDiskSectors);
    TestDevices devices;
    devices.add("mem:base", card);
    CL_Marl_Start();
    int slot, sectors;
    CL_Marl_Create_Partition("mem:base", 1, 1, &slot, &sectors);
    CL_Marl_Create_Partition("mem:base", 2, 1, &slot, &sectors);
    std::vector<uint8_t> table(1 + 2 * sizeof(stDIR_INFO));
    table[0] = 2;
    const char *names[] = {"DATA", "EVENT"};
    for (int i = 0; i < 2; ++i) {
        stDIR_INFO d{};
        std::strcpy(d.name, names[i]);
        d.space = 50;
        d.max_files = 8;
        d.type = 5;
        std::memcpy(&table[1 + size_t(i) * sizeof d], &d, sizeof d);
    }
    CL_Marl_Format("mem:base", "mem:base", 2, 2, table.data());
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open("mem:base", "v", 0x82, &dev) == 0) {
        put(&dev, "/DATA/20261215_101500_NF_C1.mp4", 100000, true);
        put(&dev, "/DATA/20261215_101500_NF_C2.mp4", 30000, true);
        put(&dev, "/EVENT/20261215_101510_EV_C1.mp4", 140000, false);
    }
    CL_Marl_Stop();
    return card;
}

void read_everything(stDEV_DESC *dev)
{
    std::vector<uint8_t> folders(1 + 16 * sizeof(stDIR_INFO));
    if (CL_Marl_Get_Dir_List(dev, folders.data()) != 0)
        return;
    std::vector<uint8_t> list(4 + 30 * sizeof(stFILE_INFO)), data(65536);
    for (int f = 0; f < folders[0] && f < 16; ++f) {
        stDIR_INFO info;
        std::memcpy(&info, &folders[1 + size_t(f) * sizeof info], sizeof info);
        info.name[63] = 0;
        uint32_t start = 1, want = 30;
        std::memcpy(list.data(), &want, 4);
        for (int n; (n = CL_Marl_Get_FileList(dev, info.name, &start, list.data(), 0)) > 0;) {
            for (int i = 0; i < n; ++i) {
                stFILE_INFO file;
                std::memcpy(&file, &list[4 + size_t(i) * sizeof file], sizeof file);
                file.name[97] = 0;
                std::string path = std::string("/") + info.name + "/" + file.name;
                int fd = CL_Marl_File_Open(dev, path.c_str(), "r", 0, 0, 0);
                for (int k = 0; k < 8 && CL_Marl_File_Read(dev, data.data(), int(data.size()), fd) > 0; ++k) {
                }
                CL_Marl_File_Seek(dev, fd, 2, -1000);
                CL_Marl_File_Read(dev, data.data(), int(data.size()), fd);
                CL_Marl_File_Close(dev, fd);
            }
        }
        std::string path = std::string("/") + info.name + "/20261215_235959_NF_C1.mp4";
        put(dev, path.c_str(), 140000, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (!g_base)
        g_base = make_base();
    auto card = g_base->snapshot();
    for (size_t i = 0; i < std::size(kKeySectors) && i * 512 < size; ++i) {
        uint8_t sector[512];
        card->read(kKeySectors[i], sector, 1);
        std::memcpy(sector, input + i * 512, std::min<size_t>(512, size - i * 512));
        card->write(kKeySectors[i], sector, 1);
    }
    TestDevices devices;
    devices.add("mem:fuzz", card);
    CL_Marl_Start();
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open("mem:fuzz", "v", 0x82, &dev) == 0) {
        read_everything(&dev);
        CL_Marl_Device_Close(&dev);
    }
    CL_Marl_Stop();
    return 0;
}

// Writes the key sectors of the undamaged card: the seed of the corpus.
extern "C" int jekt_fuzz_write_seed(const char *path)
{
    auto card = make_base();
    FILE *out = std::fopen(path, "wb");
    if (!out)
        return 1;
    for (uint64_t s : kKeySectors) {
        uint8_t sector[512];
        card->read(s, sector, 1);
        std::fwrite(sector, 1, sizeof sector, out);
    }
    return std::fclose(out);
}
