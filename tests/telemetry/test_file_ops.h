// File operations for the tests and the fuzzer: files held in memory (with
// injectable faults), and plain POSIX files with a log of reads.
#pragma once

#include "file_ops.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testops {

struct Faults {
    int failReadNumber = -1; // the n-th read (0-based) fails
    int failSeekNumber = -1; // the n-th seek (0-based) fails
    unsigned maxRead = 0;    // non-zero: no read moves more bytes
};

// In-memory files, one process-wide set.
void PutFile(const std::string &path, std::vector<uint8_t> bytes);
void PutFile(const std::string &path, const uint8_t *data, size_t size);
void ResetMemory(Faults faults = {});
int OpenMemoryHandles();
const dashview::FileOps &MemoryOps();

struct ReadRecord {
    int64_t position;
    unsigned size;
};
// POSIX files; every read is logged with the position it started at.
const dashview::FileOps &PosixOps();
std::vector<ReadRecord> &PosixReadLog();

} // namespace testops
