/*
 * Checks that a size with a unit becomes a whole number of MiB and that other text is refused with
 * an empty optional. Each row pairs a text with its expected result, and a single parameterized
 * test compares the two.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "size.hpp"

namespace {

struct SizeCase {
    const char *text;
    std::optional<uint64_t> mib;
};

// GoogleTest finds this by argument type and shows the text in failures instead of the struct's
// raw bytes.
void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ParseSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseSize, GivesMibOrRefuses) {
    EXPECT_EQ(jektcli::parse_size_mib(GetParam().text), GetParam().mib) << GetParam().text;
}

// 2G is 2 * 1024 = 2048. The last two rows overflow 64 bits differently: 18446744073709551615
// still fits until multiplied by 1024, while the twenty nines do not fit at all.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ParseSize,
    ::testing::Values(SizeCase{"512M", 512}, SizeCase{"512MiB", 512}, SizeCase{"4096m", 4096}, SizeCase{"2G", 2048},
                      SizeCase{"2gib", 2048}, SizeCase{"0M", 0},
                      // A unit is required: "512" could be bytes, KiB or MiB.
                      SizeCase{"512", std::nullopt}, SizeCase{"", std::nullopt}, SizeCase{"M", std::nullopt},
                      SizeCase{"-1G", std::nullopt}, SizeCase{"+1G", std::nullopt}, SizeCase{"1.5G", std::nullopt},
                      SizeCase{"512MB", std::nullopt}, SizeCase{"2T", std::nullopt}, SizeCase{"12 M", std::nullopt},
                      SizeCase{" 12M", std::nullopt}, SizeCase{"0x10M", std::nullopt},
                      SizeCase{"18446744073709551615G", std::nullopt}, SizeCase{"99999999999999999999M", std::nullopt}),
    [](const ::testing::TestParamInfo<SizeCase> &info) {
        // Test names must be unique and free of punctuation. "-1G" and "+1G" both turn into "_1G",
        // so the index tells them apart.
        std::string name = "Case" + std::to_string(info.index) + "_";
        for (char c : std::string(info.param.text))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
