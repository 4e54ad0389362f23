/*
 * Judges a name read from a card, splits card paths and turns names into printable text.
 * CheckFileName and PrintableName both walk a name through ForEachCodePoint and share IsControl,
 * so a control character that one refuses is shown as hex by the other. SplitCardPath does not
 * judge the name it hands back.
 */
#include "backup_names.h"

#include <climits>
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/avstring.h>
}

namespace dashview::backup {

namespace {

// C0, DEL and C1: the C1 range holds the terminal's single-byte CSI.
bool IsControl(int32_t code) {
    // Takes a decoded code point, not a byte: 0x80 to 0x9F also occur inside ordinary multi-byte
    // UTF-8 letters.
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// Calls visit(bytes, code, valid) for each UTF-8 sequence of `text`.
template <typename Visit> void ForEachCodePoint(std::string_view text, Visit visit) {
    const auto *p = reinterpret_cast<const uint8_t *>(text.data());
    const uint8_t *end = p + text.size();
    while (p < end) {
        const uint8_t *start = p;
        int32_t code = 0;
        // The decoder moves p on even when the sequence is bad, so the loop ends and the visitor
        // gets the bad bytes too.
        const bool valid = av_utf8_decode(&code, &p, end, 0) >= 0;
        visit(std::string_view(reinterpret_cast<const char *>(start), size_t(p - start)), code, valid);
    }
}

} // namespace

NameFault CheckFileName(std::string_view name) {
    if (name.empty())
        return NameFault::kEmpty;
    if (name == "." || name == "..")
        return NameFault::kDotName;
    // Counted in bytes, not letters: 128 two-byte letters make 256, over Linux's limit of 255.
    if (name.size() > NAME_MAX)
        return NameFault::kTooLong;
    NameFault fault = NameFault::kNone;
    ForEachCodePoint(name, [&](std::string_view, int32_t code, bool valid) {
        // The walk cannot be stopped from here, so the rest is skipped to keep the first fault.
        if (fault != NameFault::kNone)
            return;
        if (!valid)
            fault = NameFault::kNotUtf8;
        else if (code == '/' || code == '\\')
            fault = NameFault::kSeparator;
        else if (IsControl(code))
            fault = NameFault::kControl;
    });
    return fault;
}

const char *DescribeNameFault(NameFault fault) {
    switch (fault) {
    case NameFault::kNone:
        return "usable";
    case NameFault::kEmpty:
        return "empty";
    case NameFault::kDotName:
        return "a folder name";
    case NameFault::kSeparator:
        return "holds a path separator";
    case NameFault::kControl:
        return "holds a control character";
    case NameFault::kNotUtf8:
        return "is not UTF-8 text";
    case NameFault::kTooLong:
        return "too long";
    }
    return "unusable";
}

std::string PrintableName(std::string_view name) {
    std::string out;
    ForEachCodePoint(name, [&](std::string_view bytes, int32_t code, bool valid) {
        // A real backslash becomes \x5C, so it cannot be mistaken for the start of an escape.
        if (valid && !IsControl(code) && code != '\\') {
            out += bytes;
            return;
        }
        for (unsigned char b : bytes) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    });
    return out;
}

bool SplitCardPath(std::string_view cardPath, CardPathParts *parts) {
    if (cardPath.size() < 2 || cardPath.front() != '/')
        return false;
    const size_t slash = cardPath.find('/', 1);
    if (slash == std::string_view::npos || slash == 1)
        return false;
    // In "/DRIVING/a.mp4" slash is 8: the folder is the 7 characters from 1, the name starts at 9.
    // "/DRIVING/" gives an empty name and still returns true.
    parts->folder = std::string(cardPath.substr(1, slash - 1));
    parts->name = std::string(cardPath.substr(slash + 1));
    return true;
}

} // namespace dashview::backup
