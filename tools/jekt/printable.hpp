// Names read from a card, made safe to print: a damaged card's names may hold
// any byte, and escape sequences would drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace jektcli {

// Bytes 0x20..0x7E as they are (a backslash doubled), every other as \xNN.
std::string printable(std::string_view name);

} // namespace jektcli
