/*
 * Escapes a name byte by byte for the terminal; for example, byte 0x1B becomes \x1b.
 */
#include "printable.hpp"

namespace jektcli {

std::string printable(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // A plain char may be negative, which would break the range test and the kHex index.
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

} // namespace jektcli
