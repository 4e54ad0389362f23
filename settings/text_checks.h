// What the dashcam can use in the text fields of its network settings:
// addresses, ports, the IMEI number, the APN, Wi-Fi names and passwords.
// Texts are UTF-8 as they go into the file; `capacity` is the field's size
// in bytes with its terminator.
#pragma once

#include <cstddef>
#include <string_view>

namespace dashview {

enum class TextKind {
    Address,      // IPv4, dotted
    Port,         // 1 to 65535
    Imei,         // 15 digits, the last one the check digit
    Apn,          // letters, digits, dots and hyphens
    Ssid,         // any characters but control characters
    WifiPassword, // a WPA passphrase: printable ASCII, 8 characters at least
    Plain,        // IDs and passwords: printable ASCII
};

enum class TextProblem {
    None,
    TooLong,
    NotAnAddress,
    NotAPort,
    NotAnImei,
    ImeiCheckDigit,
    NotAnApn,
    ShortPassword,
    NotPlainText,
    ControlCharacter,
    // An address and its port go together.
    MissingPort,
    MissingAddress,
};

struct TextVerdict {
    TextProblem problem = TextProblem::None;
    // On its way to a right text, or mendable in place (an address of three
    // numbers, a short password, an IMEI with a wrong last digit): a box
    // keeps it while typing. Otherwise the keystroke that made it is refused.
    bool incomplete = false;
    bool ok() const { return problem == TextProblem::None; }
};

// An empty text is right for every kind: the field is not used.
TextVerdict CheckText(TextKind kind, std::string_view text, size_t capacity);

// A server is both an address and a port, or neither; the problem names
// the one that is missing.
TextProblem CheckServer(std::string_view address, std::string_view port);

} // namespace dashview
