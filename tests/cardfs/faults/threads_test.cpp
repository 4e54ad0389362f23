// Three readers on three files, a writer in the same folder whose recordings
// make reclamation delete old files (the readers' among them), and a listing,
// all at once. Run under ThreadSanitizer by test.sh as well.
#include "dashcam_workload.h"
#include "jekt.h"
#include "memory_card.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace jekt::testing {
namespace {

// Drives one mounted card from several threads through a shared device descriptor and checks what
// each thread saw. Files are filled with the `byte_of` pattern and `read_until_gone` compares what
// it reads against it, so data belonging to another file shows up as a mismatch. The three files
// to be read are written before the threads start, `done` is raised only once the writer has
// finished, and the results are checked after the joins. A second test races two creators for one
// name.
constexpr uint32_t kFileSize = 1u << 20;
constexpr uint32_t kChunk = 65536;

// Seven bytes in a row share a value: file 1 at offset 14 gives 31 + 2 = 33. At the same offset
// two files of this test always differ, since 31 is odd and their numbers are less than 256 apart.
uint8_t byte_of(int file, uint32_t offset) {
    return uint8_t(file * 31 + offset / 7);
}

std::string name_of(int file) {
    char path[64];
    std::snprintf(path, sizeof path, "/DATA/20261215_%06d_NF_C1.mp4", file);
    return path;
}

bool write_file(stDEV_DESC *dev, int file) {
    int fd = CL_Marl_File_Open(dev, name_of(file).c_str(), "w", 0, 0, 0);
    if (fd == -1)
        return false;
    std::vector<uint8_t> chunk(kChunk);
    bool ok = true;
    for (uint32_t off = 0; off < kFileSize && ok; off += kChunk) {
        for (uint32_t k = 0; k < kChunk; ++k)
            chunk[k] = byte_of(file, off + k);
        ok = CL_Marl_File_Write(dev, chunk.data(), int(kChunk), fd) == int(kChunk);
    }
    // The close stands first in the condition, so the handle is released even after a failed
    // write.
    return CL_Marl_File_Close(dev, fd) == 0 && ok;
}

struct ReaderResult {
    int passes = 0;      // whole, correct reads of the file
    int wrong_bytes = 0; // reads that returned bytes of something else
    bool gone = false;   // reclamation deleted the file under the reader
};

void read_until_gone(stDEV_DESC *dev, int file, const std::atomic<bool> &done, ReaderResult *r) {
    std::vector<uint8_t> buf(kChunk);
    while (!done && !r->gone) {
        int fd = CL_Marl_File_Open(dev, name_of(file).c_str(), "r", 0, 0, 0);
        if (fd == -1) {
            r->gone = true;
            break;
        }
        uint32_t off = 0;
        // A break skips the increment, so off stays short of kFileSize and the pass is not
        // counted.
        for (int n; off < kFileSize; off += uint32_t(n)) {
            n = CL_Marl_File_Read(dev, buf.data(), int(kChunk), fd);
            if (n <= 0) {
                // An error counts as deletion; a zero return only ends this pass, and the file is
                // opened again.
                r->gone = n < 0;
                break;
            }
            for (int k = 0; k < n; ++k)
                if (buf[size_t(k)] != byte_of(file, off + uint32_t(k))) {
                    ++r->wrong_bytes;
                    break;
                }
        }
        r->passes += off == kFileSize;
        CL_Marl_File_Close(dev, fd);
    }
}

TEST(Threads, ReadersWriterAndListingAtOnce) {
    TestDevices devices;
    auto card = std::make_shared<MemoryCard>(48ull * 2048);
    devices.add("mem:threads", card);
    CL_Marl_Start();
    ASSERT_EQ(format_workload_card("mem:threads"), 0);
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:threads", "v", 0x82, &dev), 0);
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(write_file(&dev, f));

    std::atomic<bool> done{false};
    // Each reader writes its own element, which is read only after the join, so the fields need no
    // atomics.
    ReaderResult results[3];
    std::vector<std::thread> threads;
    for (int f = 0; f < 3; ++f)
        threads.emplace_back(read_until_gone, &dev, f, std::cref(done), &results[f]);
    std::atomic<int> listings{0};
    threads.emplace_back([&] {
        std::vector<uint8_t> buf(4 + 8 * sizeof(stFILE_INFO));
        const uint32_t want = 8;
        std::memcpy(buf.data(), &want, 4);
        while (!done) {
            uint32_t start = 1;
            // A pass ends on an empty page or on an error, and either way counts as a listing.
            while (CL_Marl_Get_FileList(&dev, "DATA", &start, buf.data(), 1) > 0) {
            }
            ++listings;
        }
    });
    // Failures are only counted here: an ASSERT that returned while the threads are still joinable
    // would end the process in their destructors.
    int written = 0;
    for (int f = 3; f < 40; ++f) // about twice the folder: old files must go
        written += write_file(&dev, f);
    done = true;
    for (auto &t : threads)
        t.join();

    EXPECT_EQ(written, 37);
    EXPECT_GT(listings.load(), 0);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(results[f].wrong_bytes, 0) << "reader " << f;
        EXPECT_TRUE(results[f].gone) << "reclamation deletes the oldest files, reader " << f << "'s among them";
    }
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
    CL_Marl_Stop();
}

TEST(Threads, OneNameIsCreatedOnceWhenTwoThreadsAsk) {
    TestDevices devices;
    devices.add("mem:race", std::make_shared<MemoryCard>(48ull * 2048));
    CL_Marl_Start();
    ASSERT_EQ(format_workload_card("mem:race"), 0);
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:race", "v", 0x82, &dev), 0);
    for (int round = 0; round < 20; ++round) {
        const std::string path = name_of(100 + round);
        std::atomic<int> created{0};
        auto create = [&] {
            // The handle is not closed, so the files of all rounds are still open at the listing
            // and at the device close.
            int fd = CL_Marl_File_Open(&dev, path.c_str(), "w", 0, 0, 0);
            if (fd != -1)
                ++created;
        };
        std::thread a(create), b(create);
        a.join();
        b.join();
        EXPECT_EQ(created.load(), 1) << path;
    }
    std::vector<uint8_t> buf(4 + 64 * sizeof(stFILE_INFO));
    uint32_t start = 1, want = 64;
    std::memcpy(buf.data(), &want, 4);
    // Room for 64 entries lets a duplicate name show up as a count above 20.
    EXPECT_EQ(CL_Marl_Get_FileList(&dev, "DATA", &start, buf.data(), 0), 20);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
    CL_Marl_Stop();
}

} // namespace
} // namespace jekt::testing
