// The 128-byte file entry: three long-name slots (offsets 0, 32, 64) and one
// short entry (offset 96) whose size field (offset 124) stays 0 until the
// file is closed after writing.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace jekt {

constexpr int kEntrySize = 128;
constexpr int kShortEntry = 96;
constexpr int kEntrySizeField = 124;

enum class SlotState { Free, Dirty, Valid };

inline SlotState slot_state(const uint8_t *entry) {
    uint8_t b = entry[kShortEntry];
    return b == 0x00 ? SlotState::Free : b == 0xE5 ? SlotState::Dirty : SlotState::Valid;
}

// Fills the 128 bytes for a new file of size 0. 0, or 19 for a name that is
// not 9..39 characters long.
int fill_file_entry(const char *name, uint32_t first_cluster, const std::tm &when, uint8_t *entry);

struct DecodedEntry {
    std::string name;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
};
// Reads a valid entry back. 0, or -1 when its short entry is not an archive entry.
int extract_file_entry(const uint8_t *entry, DecodedEntry *out);

uint8_t short_name_checksum(const uint8_t *name11);

} // namespace jekt
