// Names read from a card: which ones may name a file on the PC, how they are
// shown, and how a card path splits.
#include "backup_names.h"

#include <gtest/gtest.h>

using namespace dashview::backup;

namespace {

// The name is a std::string, not a C string, so that a case can hold a zero byte.
struct NameCase {
    std::string name;
    NameFault fault;
};

TEST(BackupNames, OnlyNamesThatStayInTheirFolderPass) {
    // Only exact "." and ".." are dot names, and a backslash counts as a separator like a slash.
    // The limit is in bytes: 255 pass, 256 do not. The U+009B literal is split because a hex
    // escape would otherwise swallow the digits "31".
    const NameCase cases[] = {
        {"20240517_083000_NF_C1.mp4", NameFault::kNone},
        {"..hidden but a file", NameFault::kNone},
        {"블랙박스_C1.mp4", NameFault::kNone},
        {"", NameFault::kEmpty},
        {".", NameFault::kDotName},
        {"..", NameFault::kDotName},
        {"../20240517_083000_NF_C1.mp4", NameFault::kSeparator},
        {"a/b", NameFault::kSeparator},
        {"..\\..\\x.mp4", NameFault::kSeparator},
        {std::string("a\0b", 3), NameFault::kControl},
        {"line\nbreak", NameFault::kControl},
        {"esc\x1b[2J", NameFault::kControl},
        {"del\x7f", NameFault::kControl},
        {"c1\xc2\x9b"
         "31m",
         NameFault::kControl}, // U+009B, the one-byte CSI
        {"latin1 \xe9t\xe9", NameFault::kNotUtf8},
        {"cut \xe2\x82", NameFault::kNotUtf8},
        {std::string(255, 'a'), NameFault::kNone},
        {std::string(256, 'a'), NameFault::kTooLong},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(CheckFileName(c.name), c.fault) << PrintableName(c.name);
}

// Escaped bytes become \x and two upper-case hex digits, while readable UTF-8 stays. U+009B is
// valid UTF-8 but a control, so both its bytes are escaped.
TEST(BackupNames, PrintableNameEscapesWhatATerminalWouldActOn) {
    EXPECT_EQ(PrintableName("20240517_083000_NF_C1.mp4"), "20240517_083000_NF_C1.mp4");
    EXPECT_EQ(PrintableName("블랙박스"), "블랙박스");
    EXPECT_EQ(PrintableName("a\x1b[2Jb"), "a\\x1B[2Jb");
    EXPECT_EQ(PrintableName(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(PrintableName("\xc2\x9b"), "\\xC2\\x9B");
    EXPECT_EQ(PrintableName("\xe9t\xe9"), "\\xE9t\\xE9");
    // Escaped output is itself unambiguous: a real backslash is escaped too.
    EXPECT_EQ(PrintableName("a\\x00"), "a\\x5Cx00");
}

// The split is at the first slash after the folder. Splitting at the last would turn
// "/DRIVING/../x" into a harmless-looking "x"; this way CheckFileName sees "../x" and refuses it.
TEST(BackupNames, CardPathSplitsAfterTheFolderSoTheNameStaysWhole) {
    CardPathParts parts;
    ASSERT_TRUE(SplitCardPath("/DRIVING/20240517_083000_NF_C1.mp4", &parts));
    EXPECT_EQ(parts.folder, "DRIVING");
    EXPECT_EQ(parts.name, "20240517_083000_NF_C1.mp4");
    ASSERT_TRUE(SplitCardPath("/DRIVING/../x", &parts));
    EXPECT_EQ(parts.folder, "DRIVING");
    EXPECT_EQ(parts.name, "../x");
    EXPECT_EQ(CheckFileName(parts.name), NameFault::kSeparator);
    // Refused are paths with no leading slash, an empty folder or no file part.
    for (const char *bad : {"", "/", "DRIVING/x", "//x", "/DRIVING"})
        EXPECT_FALSE(SplitCardPath(bad, &parts)) << bad;
}

} // namespace
