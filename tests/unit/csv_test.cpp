#include "common/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr auto rfc = dialeto_csv::rfc4180;
constexpr auto sheet = dialeto_csv::planilha;

// What escreve_celula writes into a row, appended to `row`.
void append_cell(std::string &row, std::string_view field, dialeto_csv d) {
    const std::size_t before = row.size();
    row.resize(before + espaco_da_celula(field.size()));
    row.resize(
        static_cast<std::size_t>(escreve_celula(row.data() + before, field, d) - row.data()));
}

std::string cell(std::string_view field, dialeto_csv d) {
    std::string out;
    append_cell(out, field, d);
    return out;
}

TEST(CsvCell, QuotingAndFormulaGuardPerDialect) {
    struct Case {
        std::string field;
        std::string as_rfc;
        std::string as_sheet;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Ana", "Ana", "Ana"},
        {"Souza, Maria", "\"Souza, Maria\"", "\"Souza, Maria\""},
        {"a;b", "a;b", "\"a;b\""},
        {"Pedro \"P\"", "\"Pedro \"\"P\"\"\"", "\"Pedro \"\"P\"\"\""},
        {"l1\nl2", "\"l1\nl2\"", "\"l1\nl2\""},
        {"cr\r", "\"cr\r\"", "\"cr\r\""},
        {"=HIPERLINK(\"x\")", "\"=HIPERLINK(\"\"x\"\")\"", "\"'=HIPERLINK(\"\"x\"\")\""},
        {"+55", "+55", "'+55"},
        {"-1,5", "\"-1,5\"", "\"'-1,5\""},
        {"@soma", "@soma", "'@soma"},
        {"\tx", "\tx", "\"'\tx\""},
        {"a\tb", "a\tb", "\"a\tb\""},
        {"\rx", "\"\rx\"", "\"'\rx\""},
        {"'texto", "'texto", "''texto"},
        {"a=b", "a=b", "a=b"},
        {" =x", " =x", " =x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cell(c.field, rfc), c.as_rfc) << c.field;
        EXPECT_EQ(cell(c.field, sheet), c.as_sheet) << c.field;
    }
}

// Every cell written in either dialect reads back as the field, the
// spreadsheet's guard taken off again.
// A cell is scanned in blocks of sixteen and eight bytes: a byte that forces
// quotes must be found at every offset of cells of every length.
TEST(CsvCell, QuotedWhereverTheSpecialByteFalls) {
    for (const auto d : {rfc, sheet}) {
        const std::string specials = d == sheet ? ";,\t\"\r\n" : ",\"\r\n";
        for (const char special : specials) {
            for (std::size_t length = 1; length <= 40; ++length) {
                EXPECT_EQ(cell(std::string(length, 'a'), d), std::string(length, 'a'));
                for (std::size_t at = 0; at < length; ++at) {
                    std::string field(length, 'a');
                    field[at] = special;
                    const std::string out = cell(field, d);
                    ASSERT_GE(out.size(), field.size() + 2) << length << " " << at;
                    EXPECT_EQ(out.front(), '"') << length << " " << at;
                    EXPECT_EQ(out.back(), '"') << length << " " << at;
                }
            }
        }
    }
}

TEST(CsvCell, ReadsBackThroughTheReader) {
    const std::vector<std::string> fields = {"",       "Ana",          "a,b",  "a;b", "\"", "\"\"",
                                             "x\r\ny", "=1+1",         "'",    "''x", "-",  "@",
                                             "\t",     "\xC3\x89rica", "fim\n"};
    for (const auto d : {rfc, sheet}) {
        std::string text;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            text += k ? std::string(1, separador_de(d)) : "";
            append_cell(text, fields[k], d);
        }
        text += "\r\n";
        leitor_csv reader(text, separador_de(d));
        std::vector<std::string> read;
        ASSERT_EQ(reader.proximo(read), leitor_csv::resultado::registro);
        ASSERT_EQ(read.size(), fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string_view got = d == sheet ? sem_protecao(read[k]) : read[k];
            EXPECT_EQ(got, fields[k]) << k;
        }
        EXPECT_EQ(reader.proximo(read), leitor_csv::resultado::fim);
    }
}

TEST(CsvCell, OnlyTheApostropheTheWriterPutsComesOff) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"'=1+1", "=1+1"}, {"'+7", "+7"}, {"'-x", "-x"},  {"'@a", "@a"},
        {"'\t", "\t"},     {"'\r", "\r"}, {"''x", "'x"},  {"'Tica", "'Tica"},
        {"'1", "'1"},      {"'", "'"},    {"x'=", "x'="}, {"", ""},
    };
    for (const auto &[cell, text] : cases) {
        EXPECT_EQ(sem_protecao(cell), text) << cell;
    }
}

TEST(CsvReader, RowsLinesAndMalformedQuotes) {
    const std::string text = "a,b\r\n"      // line 1
                             "\"x\ny\",z\n" // lines 2-3
                             "\n"           // line 4: one empty field
                             "\"ab\"c,d\n"  // line 5: text after a closing quote
                             "e\"f,g\r\n"   // line 6: a quote inside a bare field stays
                             "h,\r"         // line 7: a lone CR is data
                             "\n"
                             "last,\"open"; // line 8: never closed
    leitor_csv reader(text, ',');
    std::vector<std::string> f;
    using R = leitor_csv::resultado;
    const struct {
        R result;
        std::size_t line;
        std::vector<std::string> fields;
    } expected[] = {
        {R::registro, 1, {"a", "b"}},    {R::registro, 2, {"x\ny", "z"}},
        {R::registro, 4, {""}},          {R::malformado, 5, {}},
        {R::registro, 6, {"e\"f", "g"}}, {R::registro, 7, {"h", ""}},
        {R::malformado, 8, {}},          {R::fim, 8, {}},
    };
    for (const auto &e : expected) {
        const R got = reader.proximo(f);
        EXPECT_EQ(got, e.result) << e.line;
        EXPECT_EQ(reader.linha(), e.line);
        if (got == R::registro) {
            EXPECT_EQ(f, e.fields) << e.line;
        }
    }
}

TEST(CsvReader, LastRowWithoutLineEndAndTrailingSeparator) {
    leitor_csv reader("1;2;", ';');
    std::vector<std::string> f;
    ASSERT_EQ(reader.proximo(f), leitor_csv::resultado::registro);
    EXPECT_EQ(f, (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(reader.proximo(f), leitor_csv::resultado::fim);
}

// A bare field ends at its separator, CR LF or LF wherever that falls, also
// past the blocks the reader skips at once; a CR or a quote inside stays.
TEST(CsvReader, BareFieldsEndWhereverTheirEndFalls) {
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const char *end : {";", "\r\n", "\n"}) {
            for (std::size_t inner = 0; inner <= length; ++inner) {
                std::string field(length, 'x');
                // (A CR last in the field would make an LF end a CR LF.)
                if (inner + 1 < length) {
                    field[inner] = inner % 2 == 0 ? '\r' : '"';
                }
                const std::string text = field + end + "z\n";
                leitor_csv reader(text, ';');
                std::vector<std::string> f;
                ASSERT_EQ(reader.proximo(f), leitor_csv::resultado::registro);
                const auto expected = std::string(end) == ";" ? std::vector<std::string>{field, "z"}
                                                              : std::vector<std::string>{field};
                EXPECT_EQ(f, expected) << length << " bytes, inner byte at " << inner;
            }
        }
    }
}

std::string income(double v, dialeto_csv d) {
    char text[espaco_da_renda];
    return {text, escreve_renda(text, v, d)};
}

// An income cell as the reader hands it: its quotes taken off.
std::string unquoted(const std::string &cell) {
    return cell.size() >= 2 && cell.front() == '"' ? cell.substr(1, cell.size() - 2) : cell;
}

TEST(CsvIncome, ExactTextInBothDialects) {
    struct Case {
        double value;
        const char *as_rfc;
        const char *as_sheet;
    };
    const Case cases[] = {
        {99999.99, "99999.99", "\"99999,99\""},
        {12345.678, "12345.678", "\"12345,678\""},
        {1234567, "1234567", "1234567"},
        {1000000, "1e+06", "1000000"},
        {0.1, "0.1", "\"0,1\""},
        {1500.5, "1500.5", "\"1500,5\""},
        {1e-5, "1e-05", "\"0,00001\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(income(c.value, rfc), c.as_rfc);
        EXPECT_EQ(income(c.value, sheet), c.as_sheet);
    }
}

// Every income reads back to the very same double, extremes included.
TEST(CsvIncome, RoundTripsBitForBit) {
    const double values[] = {99999.99,
                             12345.678,
                             1234567,
                             0.1,
                             1e-300,
                             1.7976931348623157e308,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             0.30000000000000004,
                             123456789012345678.0};
    for (const double v : values) {
        for (const auto d : {rfc, sheet}) {
            const auto back = renda_da_celula(unquoted(income(v, d)), d);
            ASSERT_TRUE(back.has_value()) << income(v, d);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v))
                << income(v, d);
        }
    }
}

// What std::to_chars writes, the dialect's notation, for any double.
std::string shortest(double v, dialeto_csv d) {
    char text[400];
    char *end = d == rfc ? std::to_chars(text, text + sizeof text, v).ptr
                         : std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
    std::string out(text, end);
    if (d == sheet && out.find('.') != std::string::npos) {
        std::replace(out.begin(), out.end(), '.', ',');
        out = '"' + out + '"';
    }
    return out;
}

// Incomes in whole cents take a shorter road than std::to_chars; the text
// must be the same: every cent up to 20000.00, round amounts whose general
// form is scientific (1e+05, 2.5e+07), the edges of that road, and random
// cents and near-cents at every magnitude.
TEST(CsvIncome, WholeCentsWrittenAsToCharsWritesThem) {
    std::vector<double> values;
    for (int k = 1; k <= 2000000; ++k) {
        values.push_back(k / 100.0);
    }
    for (double power = 1; power < 1e16; power *= 10) {
        for (const double m : {1.0, 2.5, 9.0, 10.01, 123.45}) {
            values.push_back(m * power);
            values.push_back(std::nextafter(m * power, 0.0));
        }
    }
    values.insert(values.end(), {0.005, 0.01, 0.0099999, 9999999999999.99, 1e13, 1e13 - 0.01,
                                 99999999999.995, 0.1 + 0.2});
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 500000; ++i) {
        const auto cents = random() % (std::uint64_t{1} << (1 + i % 52));
        values.push_back(static_cast<double>(cents) / 100);
        values.push_back(std::nextafter(static_cast<double>(cents) / 100, 1e300));
    }
    for (const double v : values) {
        for (const auto d : {rfc, sheet}) {
            ASSERT_EQ(income(v, d), shortest(v, d)) << std::bit_cast<std::uint64_t>(v);
        }
    }
}

TEST(CsvIncome, ParsesEachDialectsNotation) {
    struct Case {
        const char *text;
        dialeto_csv d;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1500.5", rfc, 1500.5},
        {"+2.5e3", rfc, 2500},
        {".5", rfc, 0.5},
        {"-3", rfc, -3},
        {"1,5", rfc, std::nullopt},
        {" 1", rfc, std::nullopt},
        {"1 ", rfc, std::nullopt},
        {"", rfc, std::nullopt},
        {"1e400", rfc, std::nullopt},
        {"inf", rfc, std::nullopt},
        {"nan", rfc, std::nullopt},
        {"0x10", rfc, std::nullopt},
        {"1.500,50", sheet, 1500.5},
        {"1500,50", sheet, 1500.5},
        {"1.234.567,8", sheet, 1234567.8},
        {"1.234.567", sheet, 1234567},
        {",5", sheet, 0.5},
        {"12,", sheet, 12},
        {"+3,5", sheet, 3.5},
        {"1,5E+3", sheet, 1500},
        {"1,5e-2", sheet, 0.015},
        {"1500.5", sheet, std::nullopt}, // a point is a thousands mark only
        {"1.50,5", sheet, std::nullopt}, // groups of three
        {"1234.567", sheet, std::nullopt},
        {".500", sheet, std::nullopt},
        {"1..500", sheet, std::nullopt},
        {"1.500.", sheet, std::nullopt},
        {"1,5,0", sheet, std::nullopt},
        {"R$ 10", sheet, 10},
        {"R$\xC2\xA0"
         "1.500,00",
         sheet, 1500},
        {"R$10", sheet, std::nullopt},
        {"R$  10", sheet, std::nullopt},
        {"R$ ", sheet, std::nullopt},
        {"R$ 10", rfc, std::nullopt},
        {" 1,5", sheet, std::nullopt},
        {",", sheet, std::nullopt},
        {"1e", sheet, std::nullopt},
        {"1e999", sheet, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(renda_da_celula(c.text, c.d), c.value) << c.text;
    }
}

} // namespace
