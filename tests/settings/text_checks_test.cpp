// What the network settings' text boxes accept: each kind's right texts,
// the ones still being typed, and the wrong ones a keystroke may not make.
#include "text_checks.h"

#include <gtest/gtest.h>

#include <string>

using namespace dashview;

namespace {

// Right means ok(). Incomplete is not ok() but may still become right by further editing; Refused
// is not ok() and not marked incomplete.
enum Outcome { Right, Incomplete, Refused };

// The problem is compared only when the outcome isn't Right, so P::None in the right cases is a
// placeholder.
struct Case {
    TextKind kind;
    std::string text;
    Outcome outcome;
    TextProblem problem;
};

// gtest finds this by the argument's namespace and prints the text of a failing case; without it
// the parameter would appear as raw bytes.
std::ostream &operator<<(std::ostream &out, const Case &c) {
    return out << "\"" << c.text << "\"";
}

class TextChecksTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextChecksTest, Verdict) {
    const Case &c = GetParam();
    // Capacities count the terminator and are roomy enough for the texts below, so none is refused
    // for its length. The port 123456 needs 7 of 9 bytes and must fail as NotAPort, not as
    // TooLong.
    const size_t capacity = c.kind == TextKind::Address ? 17 : c.kind == TextKind::Port ? 9 : 33;
    const TextVerdict verdict = CheckText(c.kind, c.text, capacity);
    EXPECT_EQ(verdict.ok(), c.outcome == Right);
    if (c.outcome != Right) {
        EXPECT_EQ(verdict.problem, c.problem);
        EXPECT_EQ(verdict.incomplete, c.outcome == Incomplete);
    }
}

using K = TextKind;
using P = TextProblem;

// An empty box is right, as the address may be left out. Too few numbers, or a gap as in 10..0.1,
// can still be filled in and are incomplete. A number over 255, a leading zero, a foreign
// character or anything after the fourth number is refused at once.
INSTANTIATE_TEST_SUITE_P(Addresses, TextChecksTest,
                         ::testing::Values(Case{K::Address, "", Right, P::None},
                                           Case{K::Address, "192.168.0.10", Right, P::None},
                                           Case{K::Address, "0.0.0.0", Right, P::None},
                                           Case{K::Address, "255.255.255.255", Right, P::None},
                                           Case{K::Address, "192.168.0", Incomplete, P::NotAnAddress},
                                           Case{K::Address, "192.168.0.", Incomplete, P::NotAnAddress},
                                           Case{K::Address, "10..0.1", Incomplete, P::NotAnAddress},
                                           Case{K::Address, "999.300.1.1", Refused, P::NotAnAddress},
                                           Case{K::Address, "999", Refused, P::NotAnAddress},
                                           Case{K::Address, "1.2.3.256", Refused, P::NotAnAddress},
                                           Case{K::Address, "1.2.3.4.", Refused, P::NotAnAddress},
                                           Case{K::Address, "1.2.3.4.5", Refused, P::NotAnAddress},
                                           Case{K::Address, "010.0.0.1", Refused, P::NotAnAddress},
                                           Case{K::Address, "1.2.3.-4", Refused, P::NotAnAddress},
                                           Case{K::Address, " 1.2.3.4", Refused, P::NotAnAddress},
                                           Case{K::Address, "server.example", Refused, P::NotAnAddress}));

// The range is 1 to 65535, tested on both sides of its upper end. A leading zero is refused even
// where the value would fit, as 080 shows, and no port text here counts as incomplete.
INSTANTIATE_TEST_SUITE_P(
    Ports, TextChecksTest,
    ::testing::Values(Case{K::Port, "", Right, P::None}, Case{K::Port, "1", Right, P::None},
                      Case{K::Port, "8080", Right, P::None}, Case{K::Port, "65535", Right, P::None},
                      Case{K::Port, "65536", Refused, P::NotAPort}, Case{K::Port, "70000abc", Refused, P::NotAPort},
                      Case{K::Port, "0", Refused, P::NotAPort}, Case{K::Port, "080", Refused, P::NotAPort},
                      Case{K::Port, "-1", Refused, P::NotAPort}, Case{K::Port, "123456", Refused, P::NotAPort}));

// The fifteenth digit is a Luhn check digit. Doubling every second of the first fourteen digits
// and adding up the digits gives 52, so 8 completes 60 and 9 is wrong. A wrong check digit is only
// incomplete, since it can be corrected, whereas a sixteenth digit or a letter is refused.
INSTANTIATE_TEST_SUITE_P(Imei, TextChecksTest,
                         ::testing::Values(Case{K::Imei, "490154203237518", Right, P::None},
                                           Case{K::Imei, "49015420323751", Incomplete, P::NotAnImei},
                                           Case{K::Imei, "490154203237519", Incomplete, P::ImeiCheckDigit},
                                           Case{K::Imei, "4901542032375180", Refused, P::NotAnImei},
                                           Case{K::Imei, "49015420323751x", Refused, P::NotAnImei}));

// The kinds differ in what they let through: a space is fine in a password or plain text but not
// in an APN, and Korean is fine in an SSID but not in a password. Seven password characters are
// incomplete because an eighth makes them right. The last case is DEL, the one ASCII control
// character above the printable range.
INSTANTIATE_TEST_SUITE_P(
    Names, TextChecksTest,
    ::testing::Values(Case{K::Apn, "internet.lte-m.kr", Right, P::None}, Case{K::Apn, "my apn", Refused, P::NotAnApn},
                      Case{K::Apn, "apn_1", Refused, P::NotAnApn}, Case{K::Ssid, "카메라 Wi-Fi", Right, P::None},
                      Case{K::Ssid, "a\tb", Refused, P::ControlCharacter},
                      Case{K::WifiPassword, "12345678", Right, P::None},
                      Case{K::WifiPassword, "p@ss word!", Right, P::None},
                      Case{K::WifiPassword, "1234567", Incomplete, P::ShortPassword},
                      Case{K::WifiPassword, "비밀번호비밀번호", Refused, P::NotPlainText},
                      Case{K::Plain, "user-01 ~!", Right, P::None}, Case{K::Plain, "사용자", Refused, P::NotPlainText},
                      Case{K::Plain, std::string("a\x7f"), Refused, P::NotPlainText}));

TEST(TextChecksLength, TheFieldsBytesCountNotItsCharacters) {
    // Ten Korean characters take 30 bytes: too many for a 17-byte field.
    EXPECT_EQ(CheckText(TextKind::Ssid, "가나다라마바사아자차", 17).problem, TextProblem::TooLong);
    EXPECT_TRUE(CheckText(TextKind::Ssid, "가나다라마", 17).ok()) << "15 bytes and the terminator";
    // The terminator needs a byte of its own: 33 characters would take 34 bytes, while 32 fill the
    // field exactly.
    EXPECT_EQ(CheckText(TextKind::Plain, std::string(33, 'a'), 33).problem, TextProblem::TooLong);
    EXPECT_TRUE(CheckText(TextKind::Plain, std::string(32, 'a'), 33).ok());
    // Typing more can't mend a text that is too long, so it must not pass as unfinished.
    EXPECT_FALSE(CheckText(TextKind::Plain, std::string(33, 'a'), 33).incomplete);
}

TEST(TextChecksServer, AnAddressAndItsPortGoTogether) {
    // Both boxes empty is a valid state; with just one filled, the problem names the empty one.
    EXPECT_EQ(CheckServer("", ""), TextProblem::None);
    EXPECT_EQ(CheckServer("10.0.0.1", "5000"), TextProblem::None);
    EXPECT_EQ(CheckServer("10.0.0.1", ""), TextProblem::MissingPort);
    EXPECT_EQ(CheckServer("", "5000"), TextProblem::MissingAddress);
}

} // namespace
