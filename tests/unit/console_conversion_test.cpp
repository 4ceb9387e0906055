#include "base/numbers.h"
#include "console/console.h"
#include "menu/dialogues.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using integer = std::optional<std::int32_t>;
using real = std::optional<double>;
constexpr auto none = std::nullopt;

// An empty `expected` means the line is refused, which is not the same as converting to 0.
struct IntegerCase {
    std::string linha;
    integer expected;
};

// The parameters as the test list and failures show them: the typed line
// quoted, then what it converts to.
void PrintTo(const IntegerCase &c, std::ostream *os) {
    *os << escaped(c.linha) << " -> " << testing::PrintToString(c.expected);
}

class IntegerConversion : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerConversion, OnlyADecimalThirtyTwoBitInteger) {
    // Two optionals are equal when both are empty or both hold the same value, so a refused line
    // returned as 0 fails here.
    EXPECT_EQ(converte_inteiro(GetParam().linha), GetParam().expected)
        << '"' << GetParam().linha << '"';
}

// The bounds are checked from both sides: 2147483647 converts, 2147483648 does not. 4294967306 is
// 2^32 + 10, so keeping only the low 32 bits would wrongly give 10. The zeros before 42 show that
// overflow goes by value, not by the count of digits. Blanks around the number are ignored, but
// blanks inside it refuse the line.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerConversion,
    testing::Values(IntegerCase{"42", 42}, IntegerCase{"  42 \t", 42}, IntegerCase{"42\r", 42},
                    IntegerCase{"+42", 42}, IntegerCase{"-42", -42}, IntegerCase{"0", 0},
                    IntegerCase{"-0", 0},
                    // Codes are decimal: no octal, no hexadecimal.
                    IntegerCase{"010", 10}, IntegerCase{" 0010 ", 10}, IntegerCase{"0x1A", none},
                    IntegerCase{"0X1a", none}, IntegerCase{"000000000000000000042", 42},
                    IntegerCase{"2147483647", INT32_MAX}, IntegerCase{"2147483648", none},
                    IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"-2147483649", none},
                    IntegerCase{"4294967306", none}, IntegerCase{"99999999999999999999", none},
                    IntegerCase{"", none}, IntegerCase{"   ", none}, IntegerCase{"+", none},
                    IntegerCase{"-", none}, IntegerCase{"--1", none}, IntegerCase{"+-1", none},
                    IntegerCase{"- 1", none}, IntegerCase{"4.9", none}, IntegerCase{"42abc", none},
                    IntegerCase{"abc", none}, IntegerCase{"12 34", none}, IntegerCase{"1e3", none},
                    IntegerCase{"\xd9\xa3", none}));

struct RealCase {
    std::string linha;
    real expected;
};

void PrintTo(const RealCase &c, std::ostream *os) {
    *os << escaped(c.linha) << " -> " << testing::PrintToString(c.expected);
}

class RealConversion : public testing::TestWithParam<RealCase> {};

TEST_P(RealConversion, OnlyAFiniteDecimalNumber) {
    // There is no tolerance: the result must be the very double the compiler picks for the same
    // decimal.
    EXPECT_EQ(converte_real(GetParam().linha), GetParam().expected)
        << '"' << GetParam().linha << '"';
}

// Either side of the point may be empty, but not both: `.5` and `5.` convert, `.` does not. An
// exponent mark needs digits, so `1e` is refused rather than read as 1. 1e999 gives nothing
// instead of infinity.
INSTANTIATE_TEST_SUITE_P(
    Table, RealConversion,
    testing::Values(RealCase{"1500.5", 1500.5}, RealCase{"  2000\t", 2000.0},
                    RealCase{"0.125", 0.125}, RealCase{".5", 0.5}, RealCase{"5.", 5.0},
                    RealCase{"+1.5", 1.5}, RealCase{"-1.5", -1.5}, RealCase{"1e3", 1000.0},
                    RealCase{"1E-2", 0.01}, RealCase{"2.5e+2", 250.0}, RealCase{"010", 10.0},
                    RealCase{"1234567\r", 1234567.0}, RealCase{"1.7976931348623157e308", DBL_MAX},
                    // Not the notation, or not finite.
                    RealCase{"1.500,50", none}, RealCase{"1,5", none}, RealCase{"inf", none},
                    RealCase{"-inf", none}, RealCase{"infinity", none}, RealCase{"nan", none},
                    RealCase{"1e999", none}, RealCase{"-1e999", none}, RealCase{"0x1A", none},
                    RealCase{"0x1p3", none}, RealCase{"", none}, RealCase{"   ", none},
                    RealCase{".", none}, RealCase{"-.", none}, RealCase{"e5", none},
                    RealCase{"1e", none}, RealCase{"1e+", none}, RealCase{"1.2.3", none},
                    RealCase{"1500.5abc", none}, RealCase{"15 00", none}, RealCase{"R$ 10", none},
                    RealCase{"--1", none}));

// Both numbers count bytes: `limit` is the most that may be kept, `expected` is where the cut
// falls.
struct CutCase {
    std::string linha;
    std::size_t limit;
    std::size_t expected;
};

void PrintTo(const CutCase &c, std::ostream *os) {
    *os << escaped(c.linha) << " at " << c.limit << " -> " << c.expected;
}

class Utf8Cut : public testing::TestWithParam<CutCase> {};

TEST_P(Utf8Cut, NeverSplitsACharacter) {
    EXPECT_EQ(console::corte_utf8(GetParam().linha, GetParam().limit), GetParam().expected)
        << testing::PrintToString(GetParam().linha) << " at " << GetParam().limit;
}

// A limit inside a character moves the cut back to that character's first byte: in `ab` plus é,
// offset 3 lies between the two bytes of é, so limit 3 gives 2, while limit 4 keeps everything.
// With a four-byte character in front, limit 3 gives 0, so a cut may keep nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Cut,
    testing::Values(CutCase{"abc", 5, 3}, CutCase{"abc", 3, 3}, CutCase{"abcdef", 3, 3},
                    CutCase{"", 0, 0}, CutCase{"abc", 0, 0},
                    // é is two bytes, € three, 😀 four.
                    CutCase{"ab\xc3\xa9", 3, 2}, CutCase{"ab\xc3\xa9", 4, 4},
                    CutCase{"ab\xc3\xa9x", 4, 4}, CutCase{"\xc3\xa9\xc3\xa9", 3, 2},
                    CutCase{"a\xe2\x82\xac", 2, 1}, CutCase{"a\xe2\x82\xac", 3, 1},
                    CutCase{"a\xe2\x82\xacz", 4, 4}, CutCase{"\xf0\x9f\x98\x80z", 1, 0},
                    CutCase{"\xf0\x9f\x98\x80z", 3, 0}, CutCase{"\xf0\x9f\x98\x80z", 4, 4},
                    CutCase{"x\xf0\x9f\x98\x80", 2, 1},
                    // Not UTF-8 (single-byte text, stray continuation bytes): cut at the limit.
                    CutCase{"\xe9\xe9\xe9", 2, 2}, CutCase{"\x80\x80\x80\x80\x80", 3, 3},
                    CutCase{"abc\x80\x80\x80\x80\x80", 6, 6}));

// Here an empty `expected` means out of range; text without leading digits is expected to give 0.
struct CodeCase {
    std::string text;
    integer expected;
};

void PrintTo(const CodeCase &c, std::ostream *os) {
    *os << escaped(c.text) << " -> " << testing::PrintToString(c.expected);
}

class TypedCode : public testing::TestWithParam<CodeCase> {};

TEST_P(TypedCode, LikeAtolWithinThirtyTwoBits) {
    EXPECT_EQ(codigo_digitado(GetParam().text.c_str()), GetParam().expected)
        << '"' << GetParam().text << '"';
}

// Reading stops at the first character that is no digit: `4.9` gives 4, and `0x1A` gives the 0
// before the x. The range still counts when a tail follows, so `2147483648abc` is refused, and
// 4294967338, which is 2^32 + 42, must not wrap round to 42.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedCode,
    testing::Values(CodeCase{"42", 42}, CodeCase{" \t\v\f\r\n42", 42}, CodeCase{"42abc", 42},
                    CodeCase{"4.9", 4}, CodeCase{"42 43", 42}, CodeCase{"+7", 7},
                    CodeCase{"-5", -5}, CodeCase{"010", 10}, CodeCase{"0x1A", 0},
                    CodeCase{"abc", 0}, CodeCase{"", 0}, CodeCase{"- 5", 0}, CodeCase{"+-5", 0},
                    CodeCase{"0", 0}, CodeCase{"00000000000000000000042", 42},
                    CodeCase{"2147483647", INT32_MAX}, CodeCase{"2147483648", none},
                    CodeCase{"-2147483648", INT32_MIN}, CodeCase{"-2147483649", none},
                    CodeCase{"4294967338", none}, CodeCase{"99999999999999999999999999", none},
                    CodeCase{"2147483648abc", none}));

// What console::escreve_real writes, one value a line.
std::string output_of(const std::vector<double> &values) {
    return captured_stdout([&] {
        for (double v : values) {
            console::escreve_real(v);
            console::escreve("\n");
        }
    });
}

std::string as_printf(const std::vector<double> &values) {
    std::string text;
    for (double v : values) {
        // The longest text, such as `-1.79769e+308` with its line feed and terminator, takes 15
        // bytes, so nothing is truncated.
        char number[64];
        std::snprintf(number, sizeof number, "%g\n", v);
        text += number;
    }
    return text;
}

TEST(RealOutput, WritesAsPrintfG) {
    // Several values sit where %g changes form: 999999.4 gives `999999`, but 999999.5 rounds up to
    // `1e+06`; 0.0001 stays fixed, 0.00001 becomes `1e-05`. Comparing text also checks -0.0 and
    // the NaNs, which comparing doubles could not.
    const std::vector<double> values = {
        1500.5,        2000,     0.125,    1234567,        2e6,
        350.5,         120,      0,        -0.0,           -1500.5,
        -2e6,          0.1,      1.0 / 3,  123456,         999999.4,
        999999.5,      0.0001,   0.00001,  0.000123456789, 1e15,
        1e100,         1e-300,   5e-324,   DBL_MIN,        DBL_MAX,
        -DBL_MAX,      2.5,      0.5e-4,   12345.65,       std::nan(""),
        -std::nan(""), HUGE_VAL, -HUGE_VAL};
    EXPECT_EQ(output_of(values), as_printf(values));
}

TEST(RealOutput, RandomValuesWriteAsPrintfG) {
    std::mt19937_64 rng(1500);
    // Drawing the exponent rather than the value spreads the samples evenly over 40 powers of ten.
    std::uniform_real_distribution<double> exponent(-20, 20);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, exponent(rng));
        // Short decimals too, where rounding at the sixth digit is a tie.
        values.push_back(i % 2 ? v : std::round(v * 1e3) / 1e3);
        // Any 64 random bits form a double, so infinities, NaNs and subnormals can turn up here
        // too.
        values.push_back(-std::bit_cast<double>(rng()));
    }
    EXPECT_EQ(output_of(values), as_printf(values));
}

} // namespace
