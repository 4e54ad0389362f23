// Fuzz target for the file-entry decoder: any 128 bytes decode or are
// refused, and every name the encoder accepts reads back unchanged.
#include "entry.h"
#include "geometry.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (size >= jekt::kEntrySize) {
        jekt::DecodedEntry d;
        (void)jekt::slot_state(input);
        if (jekt::extract_file_entry(input, &d) == 0 && d.name.size() > 39)
            std::abort();
    }
    std::string name(reinterpret_cast<const char *>(input), std::min<size_t>(size, 48));
    name = name.substr(0, name.find('\0'));
    uint8_t entry[jekt::kEntrySize];
    if (jekt::fill_file_entry(name.c_str(), 0x12345, jekt::local_now(), entry) == 0) {
        jekt::DecodedEntry back;
        if (jekt::slot_state(entry) != jekt::SlotState::Valid || jekt::extract_file_entry(entry, &back) != 0 ||
            back.name != name || back.first_cluster != 0x12345 || back.size != 0)
            std::abort();
    }
    return 0;
}
