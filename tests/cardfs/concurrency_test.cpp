// Calls on different file handles from different threads at once, as the
// player's read threads and the catalogue make them, and cards side by side.
#include "card_image.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

namespace cardtest {
namespace {

// Collects errors from worker threads, where an ASSERT would leave only the thread's own function.
// The worker loops also poll count to stop early once something has failed.
struct Failures {
    std::atomic<int> count{0};
    std::mutex mutex;
    std::string first;
    void add(const std::string &what) {
        // The atomic increment lets exactly one thread see zero, so later errors do not replace
        // the first message. The text is stored after the count rises, so first should be read
        // only when the threads have been joined.
        if (count++ == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            first = what;
        }
    }
};

// Four threads read at random places, each on its own handle, while a fifth lists the folders. The
// sizes cover files ending inside a cluster and one, 262144 bytes, that fills exactly two.
TEST_F(CardFsTest, ReadsOnDifferentHandlesRunTogether) {
    Card card = make_card(image_path(), data_card());
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();

    struct Target {
        std::string folder, name;
        Bytes content;
        int fd = -1;
    };
    std::vector<Target> targets = {{"DATA", "parallel_one.bin", pattern(700000, 61)},
                                   {"DATA", "parallel_two.bin", pattern(555555, 62)},
                                   {"DATA", "parallel_three.bin", pattern(262144, 63)},
                                   {"PHOTO", "parallel_four.bin", pattern(400001, 64)}};
    for (auto &t : targets)
        ASSERT_NE(put_file(dev.desc(), t.folder, t.name, t.content), -1);
    // All handles are opened before a thread starts, so targets no longer changes and can be
    // shared without a lock.
    for (auto &t : targets) {
        t.fd = CL_Marl_File_Open(dev.desc(), ("/" + t.folder + "/" + t.name).c_str(), "r", 0, 0, 0);
        ASSERT_NE(t.fd, -1);
    }

    Failures failures;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < targets.size(); ++i) {
        // i is captured by value because the loop changes it while threads are running. Everything
        // else is taken by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            const Target &t = targets[i];
            // A generator per thread with a fixed seed: each thread tries the same sequence of
            // positions in every run, and no generator is shared.
            std::mt19937 rng(uint32_t(1000 + i));
            Bytes buf(70000);
            for (int round = 0; round < 150 && failures.count == 0; ++round) {
                const int size = int(t.content.size());
                // at lies within the file and len between 1 and 70000, so a read can cross a
                // cluster boundary but touches two clusters at most.
                const int at = int(rng() % uint32_t(size));
                const int len = 1 + int(rng() % uint32_t(buf.size()));
                // Seek and read are separate calls that rely on the handle's position in between,
                // which is why no two threads use the same handle.
                if (CL_Marl_File_Seek(dev.desc(), t.fd, 0, at) != at) {
                    failures.add(t.name + ": seek to " + std::to_string(at));
                    return;
                }
                const int n = CL_Marl_File_Read(dev.desc(), buf.data(), len, t.fd);
                // A read may run past the end of the file, and only the part inside it is checked.
                // In the 262144-byte file, 500 bytes at 262000 leave 144 to compare.
                const int within = std::min(len, size - at);
                if (n < within) {
                    failures.add(t.name + ": read " + std::to_string(len) + " at " + std::to_string(at) + " gave " +
                                 std::to_string(n));
                    return;
                }
                if (!std::equal(buf.begin(), buf.begin() + within, t.content.begin() + at)) {
                    failures.add(t.name + ": wrong bytes at " + std::to_string(at));
                    return;
                }
            }
        });
    }
    // The catalogue pages through the folders meanwhile.
    threads.emplace_back([&] {
        for (int round = 0; round < 100 && failures.count == 0; ++round) {
            // Nothing is created or deleted during this phase, so the counts must stay at the
            // three files in DATA and one in PHOTO.
            if (list_files(dev.desc(), "DATA").size() != 3 || list_files(dev.desc(), "PHOTO").size() != 1) {
                failures.add("listing changed");
                return;
            }
            if (dir_info(dev.desc(), "PHOTO").result != 0) {
                failures.add("folder information failed");
                return;
            }
        }
    });
    // Everything has to be joined before failures.first is read and before the handles are closed,
    // as the threads use both.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.count, 0) << failures.first;
    for (auto &t : targets)
        EXPECT_EQ(CL_Marl_File_Close(dev.desc(), t.fd), 0);
}

// Two writers create files in different folders while a third thread keeps reading a finished
// file, whose bytes must not change whatever the writers allocate.
TEST_F(CardFsTest, WritersInTwoFoldersAndAReaderRunTogether) {
    Card card = make_card(image_path(), data_card());
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    const Bytes existing = pattern(300000, 70);
    ASSERT_NE(put_file(dev.desc(), "DATA", "read_while_writing.bin", existing), -1);
    int rfd = CL_Marl_File_Open(dev.desc(), "/DATA/read_while_writing.bin", "r", 0, 0, 0);
    ASSERT_NE(rfd, -1);

    Failures failures;
    auto writer = [&](const std::string &folder, uint32_t seed) {
        for (uint32_t k = 0; k < 5 && failures.count == 0; ++k) {
            const std::string name = folder + "_written_" + std::to_string(k) + ".bin";
            // Sizes run from 150000 to 154000 bytes, so each file needs a second cluster. The
            // seeds 100 to 104 and 200 to 204 do not overlap, so content that ended up in the
            // wrong file is noticed.
            const Bytes content = pattern(150000 + k * 1000, seed + k);
            int fd = CL_Marl_File_Open(dev.desc(), ("/" + folder + "/" + name).c_str(), "w", 0, 0, 0);
            if (fd == -1) {
                failures.add("create " + name);
                return;
            }
            // Writing in pieces of 10000 bytes gives the threads many chances to interleave within
            // one file. 151000 bytes make 15 full pieces and a last one of 1000.
            for (size_t done = 0; done < content.size(); done += 10000) {
                int n = int(std::min<size_t>(10000, content.size() - done));
                if (CL_Marl_File_Write(dev.desc(), content.data() + done, n, fd) != n) {
                    failures.add("write " + name);
                    return;
                }
            }
            if (CL_Marl_File_Close(dev.desc(), fd) != 0)
                failures.add("close " + name);
        }
    };
    std::thread a(writer, "DATA", 100), b(writer, "PHOTO", 200);
    std::thread reader([&] {
        Bytes buf(300000);
        for (int round = 0; round < 20 && failures.count == 0; ++round) {
            // Goes back to the start each round and reads the file in one call, across three
            // clusters. buf has exactly the file's size, so the vectors can be compared whole.
            if (CL_Marl_File_Seek(dev.desc(), rfd, 0, 0) != 0 ||
                CL_Marl_File_Read(dev.desc(), buf.data(), 300000, rfd) != 300000 || buf != existing) {
                failures.add("reading the existing file");
                return;
            }
        }
    });
    a.join();
    b.join();
    reader.join();
    EXPECT_EQ(failures.count, 0) << failures.first;
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), rfd), 0);

    // Read back once all writers are done. Names, sizes and seeds are computed as in the writer,
    // so the two places have to be changed together.
    for (const auto &[folder, seed] : std::vector<std::pair<std::string, uint32_t>>{{"DATA", 100}, {"PHOTO", 200}}) {
        for (uint32_t k = 0; k < 5; ++k) {
            const std::string name = folder + "_written_" + std::to_string(k) + ".bin";
            auto back = get_file(dev.desc(), folder, name);
            ASSERT_TRUE(back.has_value()) << name;
            EXPECT_TRUE(*back == pattern(150000 + k * 1000, seed + k)) << name;
        }
    }
}

TEST_F(CardFsTest, ListingAndReadingWhileReclaiming) {
    // A folder only a little larger than its reserve: the writer reclaims
    // all the time while the others list and read.
    CardPlan plan;
    plan.fat_mib = 1;
    // Given explicitly, so partition_card does not work out the size from the device. A 16 MiB
    // partition has room for at most 128 clusters.
    plan.card_mib = 16;
    plan.disk_bytes = 18 * kMiB;
    plan.folders = {{"DATA", 100, 1024, 5}};
    Card card = make_card(image_path(), plan);
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();

    // Ten clusters, the last one not quite full. The 30 files written below would need 300
    // clusters, far more than the card has, so older ones must be reclaimed.
    const size_t size = 10 * kClusterBytes - 1000;
    auto name_of = [](int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "rec_%04d_xxxxxx.bin", i);
        return std::string(buf);
    };
    // Skips "rec_" and stops at the next underscore, so "rec_0007_xxxxxx.bin" gives 7, which is
    // also the seed of that file's content.
    auto index_of = [](const std::string &name) { return std::atoi(name.c_str() + 4); };
    std::atomic<bool> done{false};
    Failures failures;

    std::thread writer([&] {
        for (int i = 0; i < 30 && failures.count == 0; ++i)
            if (put_file(dev.desc(), "DATA", name_of(i), pattern(size, uint32_t(i))) == -1)
                failures.add("writing " + name_of(i));
        // Set after a failure too, so that the other two loops end and the joins below return.
        done = true;
    });
    std::thread lister([&] {
        while (!done && failures.count == 0) {
            auto names = list_names(dev.desc(), "DATA");
            // The numbers must rise strictly, which catches a file listed twice as well as a wrong
            // order. Gaps are allowed, and a list of fewer than two names has nothing to compare.
            for (size_t k = 1; k < names.size(); ++k)
                if (index_of(names[k]) <= index_of(names[k - 1]))
                    failures.add("listing out of order: " + names[k - 1] + " before " + names[k]);
            if (dir_info(dev.desc(), "DATA").result != 0)
                failures.add("folder information failed");
        }
    });
    std::thread reader([&] {
        Bytes buf(size);
        while (!done && failures.count == 0) {
            auto names = list_names(dev.desc(), "DATA");
            // Fewer than two names would make size() - 2 wrap around; the loop just lists again
            // until a second file appears.
            if (names.size() < 2)
                continue;
            // Not the newest: that one may still be written.
            const std::string name = names[names.size() - 2];
            const int fd = CL_Marl_File_Open(dev.desc(), ("/DATA/" + name).c_str(), "r", 0, 0, 0);
            if (fd == -1)
                continue; // reclaimed in between
            const int n = CL_Marl_File_Read(dev.desc(), buf.data(), int(size), fd);
            // Closed before the result is judged, so none of the paths below leaves a handle open.
            CL_Marl_File_Close(dev.desc(), fd);
            if (n != int(size))
                continue;
            // Listed after the read and before the comparison. Each name is written only once, so
            // a file that is still there now was there during the whole read, and its bytes must
            // be right.
            auto after = list_names(dev.desc(), "DATA");
            if (std::find(after.begin(), after.end(), name) == after.end())
                continue; // deleted while it was read: its bytes are not promised
            if (buf != pattern(size, uint32_t(index_of(name))))
                failures.add("wrong bytes in " + name);
        }
    });
    writer.join();
    lister.join();
    reader.join();
    EXPECT_EQ(failures.count, 0) << failures.first;

    auto names = list_names(dev.desc(), "DATA");
    ASSERT_FALSE(names.empty());
    // The newest file must have survived, and every file still listed must read back complete; how
    // many remain is left open.
    EXPECT_EQ(names.back(), name_of(29));
    for (const auto &n : names) {
        auto back = get_file(dev.desc(), "DATA", n);
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_TRUE(*back == pattern(size, uint32_t(index_of(n)))) << n;
    }
}

// Both cards come from the same plan and so share one layout. Data sent to the wrong card would
// fit there without an error, which is why the listings and the raw images are both checked.
TEST_F(CardFsTest, TwoCardsOpenAtOnceStayApart) {
    Card a = make_card(image_path("a.img"), data_card());
    Card b = make_card(image_path("b.img"), data_card());
    Device da(a.path), db(b.path);
    ASSERT_EQ(da.open(), 0) << log.dump();
    ASSERT_EQ(db.open(), 0) << log.dump();
    EXPECT_NE(uint32_t(da.desc()->partition), uint32_t(db.desc()->partition));

    const Bytes ca = pattern(300000, 1), cb = pattern(200000, 2);
    // EXPECT rather than ASSERT, since a return from the lambda would not stop the test. The other
    // thread and the checks after the joins go on in any case.
    std::thread ta([&] { EXPECT_NE(put_file(da.desc(), "DATA", "only_on_card_a.bin", ca), -1); });
    std::thread tb([&] { EXPECT_NE(put_file(db.desc(), "DATA", "only_on_card_b.bin", cb), -1); });
    ta.join();
    tb.join();

    EXPECT_EQ(list_names(da.desc(), "DATA"), std::vector<std::string>{"only_on_card_a.bin"});
    EXPECT_EQ(list_names(db.desc(), "DATA"), std::vector<std::string>{"only_on_card_b.bin"});
    EXPECT_EQ(CL_Marl_File_Open(db.desc(), "/DATA/only_on_card_a.bin", "r", 0, 0, 0), -1);
    const auto &fa = a.folder("DATA"), &fb = b.folder("DATA");
    // Reads table and data straight from the image while the device is still open, so closing the
    // file must already have brought both there. The first file of a fresh folder is expected at
    // the start of its content area.
    EXPECT_TRUE(a.file_bytes(fa.fc_start, 300000) == ca);
    EXPECT_TRUE(b.file_bytes(fb.fc_start, 200000) == cb);
    // Space is counted in whole clusters: 300000 bytes take three and 200000 take two.
    EXPECT_EQ(dir_info(da.desc(), "DATA").free, fa.total_space() - 3 * kClusterBytes);
    EXPECT_EQ(dir_info(db.desc(), "DATA").free, fb.total_space() - 2 * kClusterBytes);

    // Closing one leaves the other working.
    ASSERT_EQ(da.close(), 0);
    auto back = get_file(db.desc(), "DATA", "only_on_card_b.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == cb);
}

} // namespace
} // namespace cardtest
