// libFuzzer target: recovery of a mutated cut recording held in memory, with a
// generated finished recording as the reference.
#include "recording.hpp"
#include "recovery.h"
#include "test_file_ops.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::vector<uint8_t> g_reference;
std::string g_out;

// The seeds in corpus/ are cuts of recordings made with these same options.
std::vector<uint8_t> make_reference() {
    std::string path =
        std::filesystem::temp_directory_path() / ("fuzz_recovery_ref." + std::to_string(getpid()) + ".mp4");
    recgen::RecordingOptions o;
    o.seconds = 1;
    recgen::write_recording(path, o);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    g_reference = make_reference();
    g_out = std::filesystem::temp_directory_path() / ("fuzz_recovery_out." + std::to_string(getpid()) + ".mp4");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    testops::ResetMemory();
    testops::PutFile("/ref.mp4", g_reference);
    testops::PutFile("/cut.mp4", data, size);
    try {
        dashview::recovery::RecoveryReport r =
            dashview::recovery::Recover(testops::MemoryOps(), "/cut.mp4", "/ref.mp4", g_out);
        // What was kept lies inside the file.
        if (r.stopped_at > size || r.media_start > r.stopped_at)
            std::abort();
    } catch (const dashview::recovery::RecoveryError &) {
        // refused with a message: fine
    }
    if (testops::OpenMemoryHandles() != 0)
        std::abort();
    std::filesystem::remove(g_out);
    return 0;
}
