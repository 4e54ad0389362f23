/*
 * Builds and reads the 128-byte directory entry of a file. The short entry is made first, because
 * its 11 name bytes yield the checksum that the long-name slots carry; the slots are then laid out
 * backwards, with the first 13 characters at offset 64. Reading takes the name from the slots
 * alone, and the cluster and size from the short entry.
 */
#include "entry.h"

#include "bytes.h"
#include "geometry.h"
#include "jekt.h"
#include "log.h"

#include <cctype>
#include <cstring>

namespace jekt {
namespace {

// Byte offsets of the 13 characters inside a long-name slot.
constexpr int kNameChar[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

uint8_t upper(char c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 'a' + 'A') : uint8_t(c);
}

// Reads six characters without a length check, which the caller's minimum of nine covers. For
// clip01.ts the 11 name bytes become CLIP01~1TS and a zero: an extension shorter than three is
// filled with zeros, a missing one with spaces.
void fill_short_entry(const char *name, uint32_t first_cluster, const std::tm &when, uint8_t *e) {
    for (int i = 0; i < 6; ++i)
        e[i] = upper(name[i]);
    e[6] = '~';
    e[7] = '1';
    const char *dot = std::strrchr(name, '.');
    if (dot) {
        size_t n = std::strlen(dot + 1);
        for (size_t i = 0; i < 3; ++i)
            e[8 + i] = i < n ? upper(dot[1 + i]) : 0;
    } else {
        std::memset(e + 8, ' ', 3);
    }
    e[11] = 0x20;
    uint16_t t = fat_time(when), d = fat_date(when);
    put16(e + 14, t);
    put16(e + 16, d);
    put16(e + 18, d);
    // The cluster is split: 0x00012345 gives 0x0001 here and 0x2345 at offset 26.
    put16(e + 20, uint16_t(first_cluster >> 16));
    put16(e + 22, t);
    put16(e + 24, d);
    put16(e + 26, uint16_t(first_cluster));
    put32(e + 28, 0);
}

void fill_long_slot(const char *name, size_t len, int k, int n, uint8_t checksum, uint8_t *slot) {
    slot[0] = uint8_t(k | (k == n ? 0x40 : 0));
    slot[11] = 0x0F;
    slot[12] = 0;
    slot[13] = checksum;
    slot[26] = slot[27] = 0;
    for (int j = 0; j < 13; ++j) {
        size_t pos = size_t(13 * (k - 1) + j);
        // Bytes above 0x7F are sign-extended, so 0xC3 is stored as 0xFFC3; extract_file_entry
        // takes the low byte back. One zero ends the name and 0xFFFF fills the rest.
        uint16_t ch = pos < len ? uint16_t(int16_t(int8_t(name[pos]))) : pos == len ? 0 : 0xFFFF;
        put16(slot + kNameChar[j], ch);
    }
}

} // namespace

uint8_t short_name_checksum(const uint8_t *name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

int fill_file_entry(const char *name, uint32_t first_cluster, const std::tm &when, uint8_t *entry) {
    size_t len = std::strlen(name);
    if (len < 9 || len > 39) {
        log_error("[ERROR]setup_file_entry, invalid file length:%d\n", int(len));
        return JEKT_E_NAME_LENGTH;
    }
    // Its first byte lands on the short entry's first byte, where 0xE5 marks
    // a deleted slot: the file would vanish from its ring.
    if (uint8_t(name[0]) == 0xE5) {
        log_error("[ERROR]setup_file_entry, invalid first character:0x%x\n", 0xE5);
        return JEKT_E_NAME_LENGTH;
    }
    std::memset(entry, 0, kEntrySize);
    uint8_t *short_entry = entry + kShortEntry;
    fill_short_entry(name, first_cluster, when, short_entry);
    uint8_t checksum = short_name_checksum(short_entry);
    int n = int((len + 12) / 13);
    for (int k = 1; k <= n; ++k)
        fill_long_slot(name, len, k, n, checksum, entry + 64 - 32 * (k - 1));
    // Unused slots become deleted copies of the short entry. With 14 characters n is 2, so only
    // offset 0 is filled this way. A 13-character name has no room for its zero, and reading it
    // back stops at this 0xE5 instead.
    for (int k = n + 1; k <= 3; ++k) {
        uint8_t *copy = entry + 64 - 32 * (k - 1);
        std::memcpy(copy, short_entry, 32);
        copy[0] = 0xE5;
    }
    return 0;
}

int extract_file_entry(const uint8_t *entry, DecodedEntry *out) {
    const uint8_t *s = entry + kShortEntry;
    if (s[11] != 0x20) {
        log_error("[ERROR]extract_file_entry, doesn't support short file entry, attr:0x%x\n", s[11]);
        return -1;
    }
    out->first_cluster = (uint32_t(le16(s + 20)) << 16) | le16(s + 26);
    out->size = le32(s + 28);
    out->name.clear();
    for (int offset = 64; offset >= 0; offset -= 32) {
        const uint8_t *slot = entry + offset;
        if (slot[0] == 0xE5) {
            log_info("[INFO]extract_file_entry, dirty entry in file entry\n");
            return 0;
        }
        for (int j = 0; j < 13; ++j) {
            uint8_t c = slot[kNameChar[j]];
            if (c == 0)
                return 0;
            out->name.push_back(char(c));
        }
    }
    return 0;
}

} // namespace jekt
