// libFuzzer target: ExtractTelemetry on a mutated recording held in memory.
#include "test_file_ops.h"
#include "telemetry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    testops::ResetMemory();
    testops::PutFile("/rec.mp4", data, size);
    dashview::CTextData text;
    int result = dashview::ExtractTelemetry(testops::MemoryOps(), "/rec.mp4", text);
    // Every path must close the recording, and the records a block can hold
    // bound the arrays: at most 7 samples or 6 fixes per 256-byte block.
    if (testops::OpenMemoryHandles() != 0)
        std::abort();
    if (text.accSamples.size() > 7 * (size / 4 + 1) || text.gpsFixes.size() > 6 * (size / 4 + 1))
        std::abort();
    (void)result;
    return 0;
}
