/*
 * Converts stored numbers to list positions and fixed character fields to strings and back,
 * keeping results within the list or the field.
 */
#include "setup_fields.h"

#include <cstring>

namespace dashview {

// With a count of 5, a stored 3 shows position 2, while 9 and -1 both show position 4.
int ShownFrom1(int32_t stored, int count) {
    const uint32_t value = uint32_t(stored);
    if (value == 0)
        return 0;
    return value > uint32_t(count) ? count - 1 : int(value) - 1;
}

int ShownFrom0(int32_t stored, int count) {
    const uint32_t value = uint32_t(stored);
    return value > uint32_t(count - 1) ? count - 1 : int(value);
}

std::string FieldText(const char *field, size_t size) {
    const void *end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char *>(end) - field : size);
}

void SetFieldText(char *field, size_t size, const std::string &text) {
    // `size` must be at least 1, or the subtraction wraps around. With 4 bytes for "abé", which is
    // 4 bytes long, the cut at 3 would split the é, so the length drops to 2.
    size_t length = std::min(text.size(), size - 1);
    // Never leave half of a multi-byte character behind.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

} // namespace dashview
