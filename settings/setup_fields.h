// How the fields of the setting files are read into controls and back:
// list positions from stored indexes (clamped as the dashcam software
// clamps them) and NUL-terminated texts in fixed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dashview {

// Position shown for a value stored from 1: 0 shows the first entry, a
// value above `count`, read as unsigned (so every negative one), the last.
int ShownFrom1(int32_t stored, int count);
// Position shown for a value stored from 0: above the last index, read as
// unsigned, shows the last entry.
int ShownFrom0(int32_t stored, int count);

// The text of a field: up to its terminator or the field's end.
std::string FieldText(const char *field, size_t size);
// Copies `text` and its terminator to the start of the field; the bytes
// after the terminator stay as they were. A text longer than the field
// allows is cut at a character boundary (UTF-8).
void SetFieldText(char *field, size_t size, const std::string &text);

template <size_t N> std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
template <size_t N> void SetFieldText(char (&field)[N], const std::string &text) {
    SetFieldText(field, N, text);
}

} // namespace dashview
