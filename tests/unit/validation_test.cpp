#include "base/validation.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

struct CpfCase {
    std::string text;
    int expected;
};

// The parameter as the test list and failures show it: "text" -> expected.
void PrintTo(const CpfCase &c, std::ostream *os) {
    *os << escaped(c.text) << " -> " << c.expected;
}

// The instantiated suite is registered as Table/Cpf, so the plain TEST(Cpf, ...) below forms a
// suite of its own. GoogleTest fails a suite whose tests have different fixture classes.
class Cpf : public testing::TestWithParam<CpfCase> {};

TEST_P(Cpf, AcceptsOnlyTheRightCheckDigits) {
    EXPECT_EQ(valida_cpf(GetParam().text.c_str()), GetParam().expected)
        << '"' << GetParam().text << '"';
}

// 111.444.777-35 by hand: nine digits times weights 10 down to 2 give 162, which leaves 8 by 11,
// so 11 - 8 = 3; ten digits times 11 down to 2 give 204, which leaves 6, so 5. The \x literals are
// split because a hex escape swallows the hex digits after it.
INSTANTIATE_TEST_SUITE_P(
    Table, Cpf,
    testing::Values(
        CpfCase{"111.444.777-35", 1}, CpfCase{"11144477735", 1}, CpfCase{"111.444.777-36", 0},
        CpfCase{"111.444.777-53", 0}, CpfCase{"123.456.789-09", 1}, CpfCase{"12345678909", 1},
        CpfCase{"111.111.111-11", 0}, CpfCase{"999.999.999-99", 0},
        // Eleven zeros are refused like every other repeated digit.
        CpfCase{"00000000000", 0}, CpfCase{"000.000.000-00", 0},
        // The characters between the digits are not examined.
        CpfCase{"111x444x777x35", 1},
        CpfCase{"111\xb7"
                "444\xb7"
                "777\xff"
                "35",
                1},
        CpfCase{"   11144477735", 1},
        // Neither 11 nor 14 characters.
        CpfCase{"111.444.77735", 0}, CpfCase{" 111.444.777-35", 0}, CpfCase{"111.444.777-35 ", 0},
        CpfCase{"", 0}, CpfCase{"1114447773", 0}, CpfCase{"111444777350", 0},
        // 11 or 14 characters that do not hold exactly eleven digits.
        CpfCase{"111.4447773", 0}, CpfCase{"1114447773.", 0}, CpfCase{"111.444.777-3", 0},
        CpfCase{"111.444.777-3x", 0}, CpfCase{"11144477735000", 0}, CpfCase{"111.444.777355", 0},
        CpfCase{"abcdefghijk", 0}, CpfCase{"..............", 0}));

// Equal digits need a rule of their own because they satisfy the check digit arithmetic: for
// eleven 1s the weighted sums are 54 and 65, both leave 10 by 11, and 11 - 10 is 1 each time.
TEST(Cpf, ElevenEqualDigitsAreRefusedInBothForms) {
    for (char d = '0'; d <= '9'; ++d) {
        const std::string eleven(11, d);
        const std::string punctuated = eleven.substr(0, 3) + "." + eleven.substr(3, 3) + "." +
                                       eleven.substr(6, 3) + "-" + eleven.substr(9);
        EXPECT_EQ(valida_cpf(eleven.c_str()), 0) << eleven;
        EXPECT_EQ(valida_cpf(punctuated.c_str()), 0) << punctuated;
    }
}

struct DateCase {
    std::string text;
    bool expected;
};

void PrintTo(const DateCase &c, std::ostream *os) {
    *os << escaped(c.text) << " -> " << (c.expected ? "true" : "false");
}

class BirthDate : public testing::TestWithParam<DateCase> {};

TEST_P(BirthDate, AcceptsOnlyCalendarDates) {
    EXPECT_EQ(valida_data(GetParam().text.c_str()), GetParam().expected)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, BirthDate,
    testing::Values(
        DateCase{"29/02/2000", true}, DateCase{"29/02/1900", false}, DateCase{"29/02/2004", true},
        DateCase{"29/02/2001", false}, DateCase{"28/02/2001", true}, DateCase{"30/02/2000", false},
        DateCase{"31/04/2001", false}, DateCase{"30/04/2001", true}, DateCase{"31/05/2000", true},
        DateCase{"00/01/2000", false}, DateCase{"32/01/2000", false}, DateCase{"01/00/2000", false},
        DateCase{"01/13/2000", false}, DateCase{"01/01/0000", false}, DateCase{"01/01/0001", true},
        DateCase{"01/01/9999", true}, DateCase{"31/12/9999", true}, DateCase{"1/1/2000", false},
        DateCase{"01/01/20001", false}, DateCase{"", false},
        // The two separators may be any character.
        DateCase{"01-01-2000", true}, DateCase{"01.01.2000", true}, DateCase{"01 01 2000", true},
        DateCase{"1500301980", true}, // digits too: 15/03/1980
        DateCase{"01\xff"
                 "01\x80"
                 "2000",
                 true},
        // Number positions must hold digits.
        DateCase{"1:/01/2000", false}, DateCase{"0@/01/2000", false},
        DateCase{"\xb1"
                 "1/01/2000",
                 false},
        DateCase{"01/01/\xb0"
                 "000",
                 false},
        DateCase{" 1/01/2000", false}, DateCase{"01/01/ 2000", false},
        DateCase{"01/1 /2000", false}, DateCase{"+1/01/2000", false}));

// Every byte but a digit, in any of the eight number positions of a date
// that would otherwise pass, makes it no date.
TEST(BirthDate, AnyNonDigitByteAtANumberPositionIsRefused) {
    const std::string valid_date = "11/11/2011";
    ASSERT_TRUE(valida_data(valid_date.c_str()));
    for (int position : {0, 1, 3, 4, 6, 7, 8, 9}) {
        // Byte 0 is left out because it would end the C string early and test the length instead.
        for (int byte = 1; byte < 256; ++byte) {
            if (byte >= '0' && byte <= '9') {
                continue;
            }
            std::string text = valid_date;
            text[position] = static_cast<char>(byte);
            EXPECT_FALSE(valida_data(text.c_str())) << "byte " << byte << " at " << position;
        }
    }
}

// The calendar, computed by the standard library's own civil calendar.
bool is_date(int dia, int mes, int ano) {
    using namespace std::chrono;
    // Year 0 exists for std::chrono, so it is refused first. Months 0 and 13 and days 0 and 32 can
    // be constructed and just make ok() false.
    return ano >= 1 && year_month_day{year{ano}, month{static_cast<unsigned>(mes)},
                                      day{static_cast<unsigned>(dia)}}
                           .ok();
}

TEST(BirthDate, AgreesWithTheCalendarInEveryYearFrom1To9999) {
    int mismatches = 0;
    char text[16];
    for (int ano = 0; ano <= 9999; ++ano) {
        for (int mes = 0; mes <= 13; ++mes) {
            for (int dia = 0; dia <= 32; ++dia) {
                std::snprintf(text, sizeof text, "%02d/%02d/%04d", dia, mes, ano);
                // The counter moves only on a disagreement, and only the first ten are printed:
                // the loops try 10000 * 14 * 33 = 4,620,000 texts.
                if (valida_data(text) != is_date(dia, mes, ano) && ++mismatches <= 10) {
                    ADD_FAILURE() << text << " gives " << valida_data(text);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The Gregorian rule runs on through year 0 into negative years: -400 is a leap year, -100 is not.
TEST(LeapYear, Table) {
    for (int ano : {4, 400, 2000, 2004, 0, -4, -400, 1600, 2400}) {
        EXPECT_EQ(ano_bissexto(ano), 1) << ano;
    }
    for (int ano : {1, 100, 1900, 2001, 2100, -1, -100, -1900, 1700}) {
        EXPECT_EQ(ano_bissexto(ano), 0) << ano;
    }
}

TEST(LeapYear, AgreesWithTheCalendarFromMinus9999To9999) {
    for (int ano = -9999; ano <= 9999; ++ano) {
        EXPECT_EQ(ano_bissexto(ano), std::chrono::year{ano}.is_leap() ? 1 : 0) << ano;
    }
}

// With exactly eleven digits the mask is rebuilt in the usual punctuation and shows the middle
// six. With any other count each digit becomes a star, other characters stay, and there is no
// number.
TEST(CpfText, DigitsMaskAndNumberWhateverTheSeparators) {
    struct Case {
        const char *cpf, *digits, *mask;
        std::optional<std::uint64_t> number;
    };
    for (const auto &c : {
             Case{"111.444.777-35", "11144477735", "***.444.777-**", 11144477735},
             Case{"11144477735", "11144477735", "***.444.777-**", 11144477735},
             Case{"111-444-777/35", "11144477735", "***.444.777-**", 11144477735},
             Case{"000.000.001-91", "00000000191", "***.000.001-**", 191},
             Case{"111.444.777-351", "111444777351", "***.***.***-***", std::nullopt},
             Case{"12.345", "12345", "**.***", std::nullopt},
             Case{"", "", "", std::nullopt},
             Case{"abc", "", "abc", std::nullopt},
         }) {
        EXPECT_EQ(digitos_cpf(c.cpf), c.digits) << c.cpf;
        EXPECT_EQ(mascara_cpf(c.cpf), c.mask) << c.cpf;
        EXPECT_EQ(numero_do_cpf(c.cpf), c.number) << c.cpf;
    }
}

} // namespace
