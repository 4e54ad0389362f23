// What a user who may not open a card reader's device is told to do, in the
// tools' one-line errors (the window's own text, in both languages, is in
// the string table).
#pragma once

#include <cerrno>

namespace dashview {

inline constexpr char kCardAccessHint[] =
    "a card opens without root once Dashview's package is installed and the card is put in again "
    "(its udev rule gives it to the user at the screen), or use an image of the card";

inline bool IsAccessRefused(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace dashview
