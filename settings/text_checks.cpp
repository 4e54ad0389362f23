/*
 * Judges a text by its kind and sorts it into right, mendable or wrong. CheckText deals with empty
 * and overlong texts first and then hands over to the check for the kind, so those checks can
 * count on a text that is not empty and fits its field. A mendable verdict lets a half-typed text
 * stand, while a wrong one rules it out. CheckServer compares two fields and looks only at whether
 * each is filled.
 */
#include "text_checks.h"

#include <algorithm>
#include <cstdint>

namespace dashview {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// The bytes of a multi-byte UTF-8 character fail whether char is signed or not: they are either
// negative or above 0x7e.
bool IsPrintableAscii(char c) {
    return c >= 0x20 && c <= 0x7e;
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
// there and pass for control characters.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

TextVerdict Wrong(TextProblem problem) {
    return {problem, false};
}
TextVerdict Incomplete(TextProblem problem) {
    return {problem, true};
}

// A decimal number as the dashcam reads one: no sign, no leading zero
// (which some readers take for octal), at most `maxDigits`.
bool IsNumber(std::string_view text, size_t maxDigits, uint32_t min, uint32_t max) {
    // `maxDigits` must stay at 9 or less so that the sum below fits 32 bits; the callers use 3 and
    // 5.
    if (text.empty() || text.size() > maxDigits || !std::all_of(text.begin(), text.end(), IsDigit))
        return false;
    // A single "0" passes, "08" does not.
    if (text.size() > 1 && text.front() == '0')
        return false;
    uint32_t value = 0;
    for (char c : text)
        value = value * 10 + uint32_t(c - '0');
    return value >= min && value <= max;
}

// Goes through the parts between dots. "192.168.1" has three good parts and "1..2.3" an empty one,
// so both are mendable. "256" and the fifth part of "1.2.3.4.5" are wrong at once, since typing on
// cannot repair them.
TextVerdict CheckAddress(std::string_view text) {
    constexpr size_t kParts = 4;
    size_t count = 0;
    bool incomplete = false;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // Without a further dot npos goes in as the length, which takes the rest of the text.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (++count > kParts)
            return Wrong(TextProblem::NotAnAddress);
        if (part.empty())
            incomplete = true;
        else if (!IsNumber(part, 3, 0, 255))
            return Wrong(TextProblem::NotAnAddress);
        // Tested after the part is judged, so the last part is checked too. A trailing dot leads
        // to one more, empty part.
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return incomplete || count < kParts ? Incomplete(TextProblem::NotAnAddress) : TextVerdict{};
}

bool ImeiCheckDigitMatches(std::string_view digits) {
    // Luhn: every second digit from the right, doubled, counts its digits.
    int sum = 0;
    // i counts from the right, so the check digit itself is not doubled. For "18" the 8 stays and
    // the 1 becomes 2, a sum of 10, which matches.
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        // Subtracting 9 adds the two digits of the product: 7 doubled is 14, and 14 - 9 = 5 = 1 +
        // 4.
        if (i % 2 == 1)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

TextVerdict CheckImei(std::string_view text) {
    constexpr size_t kDigits = 15;
    if (text.size() > kDigits || !std::all_of(text.begin(), text.end(), IsDigit))
        return Wrong(TextProblem::NotAnImei);
    if (text.size() < kDigits)
        return Incomplete(TextProblem::NotAnImei);
    // All 15 digits are there, but one may be mistyped. Calling this mendable keeps the text in
    // the box, where the digit can be corrected.
    return ImeiCheckDigitMatches(text) ? TextVerdict{} : Incomplete(TextProblem::ImeiCheckDigit);
}

TextVerdict CheckApn(std::string_view text) {
    const bool ok =
        std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || IsLetter(c) || c == '.' || c == '-'; });
    return ok ? TextVerdict{} : Wrong(TextProblem::NotAnApn);
}

TextVerdict CheckWifiPassword(std::string_view text) {
    constexpr size_t kShortest = 8; // WPA's shortest passphrase
    if (!std::all_of(text.begin(), text.end(), IsPrintableAscii))
        return Wrong(TextProblem::NotPlainText);
    return text.size() < kShortest ? Incomplete(TextProblem::ShortPassword) : TextVerdict{};
}

} // namespace

TextVerdict CheckText(TextKind kind, std::string_view text, size_t capacity) {
    if (text.empty())
        return {};
    // One byte is kept for the terminator: a field of 32 takes 31 bytes. This comes before the
    // kinds, so an overlong text is refused even if it would otherwise be mendable.
    if (text.size() + 1 > capacity)
        return Wrong(TextProblem::TooLong);
    switch (kind) {
    case TextKind::Address:
        return CheckAddress(text);
    case TextKind::Port:
        // A port needs no mendable state: whatever is typed on the way to a valid port, such as
        // "8" and "80" for "8080", is a valid port itself.
        return IsNumber(text, 5, 1, 65535) ? TextVerdict{} : Wrong(TextProblem::NotAPort);
    case TextKind::Imei:
        return CheckImei(text);
    case TextKind::Apn:
        return CheckApn(text);
    case TextKind::WifiPassword:
        return CheckWifiPassword(text);
    case TextKind::Ssid:
        return std::any_of(text.begin(), text.end(), IsControl) ? Wrong(TextProblem::ControlCharacter) : TextVerdict{};
    case TextKind::Plain:
        return std::all_of(text.begin(), text.end(), IsPrintableAscii) ? TextVerdict{}
                                                                       : Wrong(TextProblem::NotPlainText);
    }
    return {};
}

TextProblem CheckServer(std::string_view address, std::string_view port) {
    if (!address.empty() && port.empty())
        return TextProblem::MissingPort;
    if (address.empty() && !port.empty())
        return TextProblem::MissingAddress;
    return TextProblem::None;
}

} // namespace dashview
