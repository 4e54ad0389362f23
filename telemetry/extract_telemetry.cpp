/*
 * Reads a recording's telemetry or its running time through the caller's FileOps. ExtractTelemetry
 * turns the moov payload into a list of block offsets, then hands each block read there to the
 * parser, which fills the caller's CTextData. ReadRecordingLength stops at the moov payload and
 * takes the duration from it. Both return a negative result on failure, and turn a failed
 * allocation into a result code so that the opened handle is still closed.
 */
#include "mp4_boxes.h"
#include "telemetry.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace dashview {
namespace {

// One seek and one 256-byte read per block offset: the byte count of the last
// read, 0 for an empty table, or the first failed seek or read.
int read_blocks(const FileOps &ops, int handle, const std::vector<uint32_t> &offsets, CTextData &textData) {
    int result = 0;
    for (uint32_t offset : offsets) {
        int64_t at = ops.seek(handle, offset, SEEK_SET);
        // A seek error below INT32_MIN would not survive the cast to int, so it becomes -1 and
        // stays negative.
        if (at < 0)
            return at < INT32_MIN ? -1 : int(at);
        uint8_t block[kTelemetryBlockSize];
        result = ReadFully(ops, handle, block, sizeof block);
        if (result < 0)
            return result;
        // The length passed is what was read, not the buffer size: after a short read the rest of
        // the block is uninitialised.
        ParseTelemetryBlock(block, result, textData);
    }
    return result;
}

int extract_open(const FileOps &ops, int handle, CTextData &textData) {
    int64_t at = ops.seek(handle, 0, SEEK_SET);
    if (at < 0)
        return at < INT32_MIN ? -1 : int(at);
    std::vector<uint32_t> offsets;
    {
        // The inner scope frees the moov payload before the blocks are read; only the offsets
        // outlive it.
        std::vector<uint8_t> moov;
        int result = ReadMoovPayload(ops, handle, moov);
        if (result < 0)
            return result;
        result = FindTelemetryBlockOffsets(moov.data(), moov.size(), offsets);
        if (result < 0)
            return result;
    }
    return read_blocks(ops, handle, offsets, textData);
}

} // namespace

int ExtractTelemetry(const FileOps &ops, const char *path, CTextData &textData) {
    int handle = ops.open(path, O_RDONLY, 0);
    if (handle < 0)
        return -1;
    int result;
    try {
        result = extract_open(ops, handle, textData);
    } catch (const std::bad_alloc &) {
        result = kBoxNoMemory; // the offsets table or the arrays
    }
    ops.close(handle);
    return result;
}

int ReadRecordingLength(const FileOps &ops, const char *path, int64_t &lengthMs) {
    int handle = ops.open(path, O_RDONLY, 0);
    if (handle < 0)
        return -1;
    int result;
    try {
        std::vector<uint8_t> moov;
        result = ReadMoovPayload(ops, handle, moov);
        if (result >= 0)
            result = FindMovieDurationMs(moov.data(), moov.size(), lengthMs);
    } catch (const std::bad_alloc &) {
        result = kBoxNoMemory;
    }
    ops.close(handle);
    return result;
}

} // namespace dashview
