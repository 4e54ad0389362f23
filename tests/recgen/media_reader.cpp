/*
 * Reads generated recordings at the byte level, without FFmpeg, and gives the tests a folder to
 * write in. One reader takes a telemetry block apart record by record; another loads a whole file
 * and descends its nested boxes to the third track's chunk offsets. Box fields are big-endian and
 * telemetry fields little-endian, hence the two kinds of integer helper. The folder is shared by
 * the whole process and deleted by a gtest environment after the last test.
 */
#include "media_reader.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <unistd.h>

namespace recgen_test {
namespace {

// Copies the bytes because record fields start at offsets such as 3, where a direct typed load
// would be misaligned.
template <typename T> T little(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v); // x86-64 and the format are both little-endian
    return v;
}

class RemoveTestDir : public testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed delete from throwing once the tests are over.
        std::filesystem::remove_all(test_dir(), ignored);
    }
};

// Initialised along with the other globals, so the environment is registered before the tests run;
// gtest takes ownership of the object and deletes it.
[[maybe_unused]] testing::Environment *const kCleanup = testing::AddGlobalTestEnvironment(new RemoveTestDir);

uint32_t big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

// Records have fixed lengths that include the tag: 7, 35 and 40 bytes. A record cut short by the
// end of the block stops the walk just as an unknown tag does.
Block parse_block(const uint8_t *p, size_t size) {
    Block b;
    size_t at = 0;
    while (size - at >= 3) {
        const uint8_t *r = p + at;
        if (!std::memcmp(r, "UDT", 3) && size - at >= 7) {
            ++b.udt;
            at += 7;
        } else if (!std::memcmp(r, "ACC", 3) && size - at >= 35) {
            b.acc.push_back({little<int32_t>(r + 3), little<int32_t>(r + 7), little<float>(r + 11),
                             little<float>(r + 15), little<float>(r + 19)});
            at += 35;
        } else if (!std::memcmp(r, "GPS", 3) && size - at >= 40) {
            b.gps.push_back({little<int32_t>(r + 3), little<int32_t>(r + 7), char(r[11]), little<double>(r + 12),
                             little<double>(r + 20), little<int32_t>(r + 28), little<float>(r + 32),
                             little<float>(r + 36)});
            at += 40;
        } else {
            break;
        }
    }
    b.parsed = at;
    for (size_t i = at; i < size; ++i)
        b.rest_zero = b.rest_zero && p[i] == 0;
    return b;
}

std::filesystem::path test_dir() {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("recgen-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> third_track_chunk_offsets(const std::string &path) {
    std::vector<uint8_t> d = read_file(path);
    // Walks [begin, end); enters moov, the third trak, mdia, minf, stbl.
    int traks = 0;
    std::vector<uint32_t> out;
    auto walk = [&](auto &&self, size_t begin, size_t end) -> bool {
        for (size_t at = begin; at + 8 <= end;) {
            uint32_t size = big32(&d[at]);
            std::string type(reinterpret_cast<const char *>(&d[at + 4]), 4);
            if (size < 8 || at + size > end)
                return false;
            // Counts each trak as it is met and steps over all but the third, which falls through
            // to the branch that enters it.
            if (type == "trak" && ++traks != 3) {
                // skipped
            } else if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
                if (self(self, at + 8, at + size))
                    return true;
            } else if (type == "stco" && traks == 3) {
                // Entries begin after the 8-byte box header, 4 bytes of version and flags and a
                // 4-byte count, so a 24-byte box yields the two at 16 and 20.
                for (size_t e = at + 16; e + 4 <= at + size; e += 4)
                    out.push_back(big32(&d[e]));
                return true;
            }
            at += size;
        }
        return false;
    };
    walk(walk, 0, d.size());
    return out;
}

} // namespace recgen_test
