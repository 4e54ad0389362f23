// File names read from a card, judged before they become names on the PC. A
// damaged card can hold any bytes in a name; a name that is used as it is
// must not reach outside the folder the user chose.
#pragma once

#include <string>
#include <string_view>

namespace dashview::backup {

enum class NameFault {
    kNone,
    kEmpty,
    kDotName,   // "." or "..": a folder, not a file
    kSeparator, // "/" or "\" (the card's Windows paths use both)
    kControl,   // a byte below 0x20, or 0x7F
    kNotUtf8,   // cannot be shown or typed back as it is
    kTooLong,   // longer than a Linux name may be
};

NameFault CheckFileName(std::string_view name);
const char *DescribeNameFault(NameFault fault);

// The name as text that can be printed anywhere: bytes that are not printable
// UTF-8, and the backslash, appear as \xNN.
std::string PrintableName(std::string_view name);

// A card path ("/FOLDER/NAME") split after the folder: the name is everything
// after the folder's slash, so a name holding "/" stays whole and is judged.
struct CardPathParts {
    std::string folder;
    std::string name;
};
bool SplitCardPath(std::string_view cardPath, CardPathParts *parts);

} // namespace dashview::backup
