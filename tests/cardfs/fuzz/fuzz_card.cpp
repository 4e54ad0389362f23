// Fuzz target: a small card whose key sectors (partition table, boot and
// folder table, allocation table, root directory, file entries) come from the
// input. The library mounts it, lists every folder, opens and reads every
// file and writes one more. Whatever the damage, it ends in an error code.
//
// Each run starts from the undamaged card, which is built once. The card is
// one flat buffer, and a run puts back only the sectors the previous run
// changed: copying or re-allocating the whole card each time cost far more
// than the library's own work.
#include "device.h"
#include "jekt.h"
#include "memory_card.h"

#include <algorithm>
#include <cerrno>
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
constexpr uint64_t kKeySectors[] = {
    0, kPart, kPart + 1, kPart + 32, kPart + 33, kPart + 33 + 256, kPart + 33 + 4 * 256};

constexpr uint32_t kMaxPut = 140000;
const char *const kCardName = "mem:fuzz";

void put(stDEV_DESC *dev, const char *path, uint32_t size, bool close) {
    static const std::vector<uint8_t> data(kMaxPut, 0xA5);
    int fd = CL_Marl_File_Open(dev, path, "w", 0, 0, 0);
    CL_Marl_File_Write(dev, data.data(), int(std::min(size, kMaxPut)), fd);
    if (close)
        CL_Marl_File_Close(dev, fd);
}

// The card of one run, and what it must be before the next.
struct FlatCard {
    std::vector<uint8_t> base, work;
    std::vector<uint64_t> dirty; // sectors of `work` that differ from `base`, perhaps
    std::vector<bool> marked;

    explicit FlatCard(const MemoryCard &card) : base(card.sectors() * 512), marked(card.sectors()) {
        card.read(0, base.data(), uint32_t(card.sectors()));
        work = base;
    }
    uint64_t sectors() const { return marked.size(); }
    void touch(uint64_t first, uint64_t count) {
        for (uint64_t s = first; s < first + count; ++s)
            if (!marked[s]) {
                marked[s] = true;
                dirty.push_back(s);
            }
    }
    void reset() {
        for (uint64_t s : dirty) {
            std::memcpy(&work[s * 512], &base[s * 512], 512);
            marked[s] = false;
        }
        dirty.clear();
    }
};

class FlatDevice final : public jekt::Device {
public:
    explicit FlatDevice(FlatCard &card) : card_(card) {}
    long long read_at(uint64_t offset, void *buffer, size_t length) override {
        if (!fits(offset, length))
            return -EINVAL;
        std::memcpy(buffer, &card_.work[offset], length);
        return static_cast<long long>(length);
    }
    long long write_at(uint64_t offset, const void *buffer, size_t length) override {
        if (!fits(offset, length))
            return -EINVAL;
        card_.touch(offset / 512, length / 512);
        std::memcpy(&card_.work[offset], buffer, length);
        return static_cast<long long>(length);
    }
    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override {
        *size_bytes = card_.work.size();
        *sector_size = 512;
        return 0;
    }

private:
    bool fits(uint64_t offset, size_t length) const {
        return offset % 512 == 0 && length % 512 == 0 && length > 0 && offset < card_.work.size() &&
               length <= card_.work.size() - offset;
    }
    FlatCard &card_;
};

std::shared_ptr<MemoryCard> make_base() {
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

void read_everything(stDEV_DESC *dev) {
    // A folder count byte can say 255 whatever the card holds.
    static std::vector<uint8_t> folders(1 + 256 * sizeof(stDIR_INFO)), list(4 + 30 * sizeof(stFILE_INFO)), data(65536);
    if (CL_Marl_Get_Dir_List(dev, folders.data()) != 0)
        return;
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

FlatCard &card() {
    static FlatCard *flat = [] {
        auto *made = new FlatCard(*make_base());
        jekt::set_device_opener([made](const std::string &name, int *error) -> std::unique_ptr<jekt::Device> {
            if (name == kCardName)
                return std::make_unique<FlatDevice>(*made);
            return jekt::open_system_device(name, error);
        });
        return made;
    }();
    return *flat;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    FlatCard &flat = card();
    flat.reset();
    for (size_t i = 0; i < std::size(kKeySectors) && i * 512 < size; ++i) {
        flat.touch(kKeySectors[i], 1);
        std::memcpy(&flat.work[kKeySectors[i] * 512], input + i * 512, std::min<size_t>(512, size - i * 512));
    }
    CL_Marl_Start();
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open(kCardName, "v", 0x82, &dev) == 0) {
        read_everything(&dev);
        CL_Marl_Device_Close(&dev);
    }
    CL_Marl_Stop();
    return 0;
}

// Writes the key sectors of the undamaged card: the seed of the corpus.
extern "C" int jekt_fuzz_write_seed(const char *path) {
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
