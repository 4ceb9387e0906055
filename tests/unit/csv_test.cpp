#include "common/csv.h"
#include "common/encoding.h"
#include "import/import_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// This dialect separates with a comma and writes a decimal point; `sheet` separates with a
// semicolon and writes a decimal comma.
constexpr auto rfc = dialeto_csv::rfc4180;
constexpr auto sheet = dialeto_csv::planilha;

// What escreve_celula writes into a row, appended to `row`.
void append_cell(std::string &row, std::string_view field, dialeto_csv d) {
    const std::size_t before = row.size();
    // Room for the longest possible cell is made first, because escreve_celula writes through a
    // bare pointer and returns where it stopped. The second resize cuts off what was not used.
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
    // Quotes inside a field are doubled and the guard goes inside the outer quotes, so
    // `=HIPERLINK("x")` becomes `"'=HIPERLINK(""x"")"` for the sheet. Only the first character
    // decides on the guard: `a=b` and ` =x` get none. A field that already starts with an
    // apostrophe gets a second one, so that taking one off gives the field back.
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
            // Lengths up to 40 cover two blocks of sixteen and one of eight, plus tails that fill
            // no block.
            for (std::size_t length = 1; length <= 40; ++length) {
                // Without a special byte the cell must stay bare; otherwise a writer that quotes
                // everything would pass the checks below.
                EXPECT_EQ(cell(std::string(length, 'a'), d), std::string(length, 'a'));
                for (std::size_t at = 0; at < length; ++at) {
                    std::string field(length, 'a');
                    field[at] = special;
                    const std::string out = cell(field, d);
                    // The growth can exceed two bytes: a quote is doubled, and a leading tab or CR
                    // gets the sheet's guard. Asserted, since front() and back() need a non-empty
                    // string.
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
            // The guard is taken off for the sheet only; the other dialect adds nothing, so `''x`
            // must come back with both apostrophes.
            const std::string_view got = d == sheet ? sem_protecao(read[k]) : read[k];
            EXPECT_EQ(got, fields[k]) << k;
        }
        EXPECT_EQ(reader.proximo(read), leitor_csv::resultado::fim);
    }
}

TEST(CsvCell, OnlyTheApostropheTheWriterPutsComesOff) {
    // In these rows the apostrophe comes off before =, +, -, @, tab, CR or another apostrophe.
    // Before a letter or a digit, or alone, it belongs to the text and stays, as in `'Tica`.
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
    // The end of the text closes the last row, and the separator before it opens one more field,
    // so three fields come back, not two.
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
            // The turns with `inner` at length - 1 and at length place no special byte, so they
            // check the plain field.
            for (std::size_t inner = 0; inner <= length; ++inner) {
                std::string field(length, 'x');
                // (A CR last in the field would make an LF end a CR LF.)
                if (inner + 1 < length) {
                    // Even offsets get the CR, so offset 0 never gets the quote, which would open
                    // a quoted field there.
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
    // escreve_renda returns the end of what it wrote, so the string is built from a pair of
    // pointers and needs no terminator.
    return {text, escreve_renda(text, v, d)};
}

// An income cell as the reader hands it: its quotes taken off.
std::string unquoted(const std::string &cell) {
    // Taking off the outer quotes is enough, as an income holds no inner quotes that would have
    // been doubled.
    return cell.size() >= 2 && cell.front() == '"' ? cell.substr(1, cell.size() - 2) : cell;
}

TEST(CsvIncome, ExactTextInBothDialects) {
    struct Case {
        double value;
        const char *as_rfc;
        const char *as_sheet;
    };
    // The first dialect takes the shorter of plain and scientific form, so 1000000 becomes `1e+06`
    // but 1234567 stays plain. The sheet gets the plain form, quoted when it has a decimal comma.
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
    // In fixed form the smallest double, 5e-324, takes 326 characters, so 400 leave room to spare.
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
            // The next double towards zero is mostly no longer whole cents and needs many digits,
            // which the shorter road must not round away.
            values.push_back(std::nextafter(m * power, 0.0));
        }
    }
    values.insert(values.end(), {0.005, 0.01, 0.0099999, 9999999999999.99, 1e13, 1e13 - 0.01,
                                 99999999999.995, 0.1 + 0.2});
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 500000; ++i) {
        // The modulus runs from 2 to 2^52 as `i % 52` goes from 0 to 51, so small and large
        // amounts both get their share. The count of cents stays below 2^53 and converts to double
        // exactly.
        const auto cents = random() % (std::uint64_t{1} << (1 + i % 52));
        values.push_back(static_cast<double>(cents) / 100);
        values.push_back(std::nextafter(static_cast<double>(cents) / 100, 1e300));
    }
    for (const double v : values) {
        for (const auto d : {rfc, sheet}) {
            // The bits identify the failing value exactly, where a streamed double shows only six
            // digits by default.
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
    // Thousands marks are optional for the sheet, but once present must form groups of three:
    // `1500,50` and `1.500,50` agree, `1.50,5` and `1234.567` are refused. `R$` needs exactly one
    // space after it, plain or no-break. The no-break literal is split because a digit right after
    // `\xA0` would be read as part of the escape. Values out of range give nothing, not infinity.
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

namespace {

// A decoding of `nome`, made through iconv.
decodificacao decoding(std::string_view nome) {
    const codificacao *c = codificacao_de(nome);
    EXPECT_NE(c, nullptr) << nome;
    decodificacao d;
    EXPECT_TRUE(c != nullptr && prepara_decodificacao(*c, d)) << nome;
    return d;
}

// Each encoding --codificacao takes, by either name and in any case, read
// byte by byte as its code page has it; a byte it leaves undefined stops the
// reading there.
TEST(CsvEncoding, EachCodePageThroughIconv) {
    struct Case {
        const char *name;
        std::string in;
        std::string out; // as far as it read
        std::size_t stopped = std::string::npos;
    };
    const Case cases[] = {
        {"windows-1252", "", ""},
        {"cp1252", "Ana;12", "Ana;12"},
        {"Windows-1252", "Jos\xE9 Concei\xE7\xE3o", "Jos\xC3\xA9 Concei\xC3\xA7\xC3\xA3o"},
        {"WINDOWS-1252", "\xC9rica \xDCrsula \xFF", "\xC3\x89rica \xC3\x9Crsula \xC3\xBF"},
        {"windows-1252", "\x80 \x93x\x94 \x9F",
         "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xB8"}, // euro, quotes, Y-diaeresis
        {"windows-1252", "ab\x81\x8D", "ab", 2},             // undefined there
        {"windows-1252", "\xA0\xBF", "\xC2\xA0\xC2\xBF"},
        {"iso-8859-1", "\x80\x9F\xA4\xE3", "\xC2\x80\xC2\x9F\xC2\xA4\xC3\xA3"}, // C1 as C1
        {"latin1", "Jo\xE3o", "Jo\xC3\xA3o"},
        {"iso-8859-15", "\xA4\xBD", "\xE2\x82\xAC\xC5\x93"}, // euro, oe
        {"latin9", "\xE9", "\xC3\xA9"},
        // What "MS-DOS" text holds: Jo\xC6o Concei\x87\xC6o is João Conceição.
        {"cp850", "Jo\xC6o Concei\x87\xC6o", "Jo\xC3\xA3o Concei\xC3\xA7\xC3\xA3o"},
        {"IBM850", "\x80\xC7\x90\xA0\xB5\xE5", "\xC3\x87\xC3\x83\xC3\x89\xC3\xA1\xC3\x81\xC3\x95"},
    };
    for (const Case &c : cases) {
        const decodificacao d = decoding(c.name);
        std::string out = "[";
        EXPECT_EQ(decodifica_para_utf8(d, c.in, out), c.stopped) << c.name << " " << c.in;
        EXPECT_EQ(out, "[" + c.out) << c.name << " " << c.in;
    }
    for (const char *unknown : {"utf-8", "cp437", "windows1252", "", "latin-1"}) {
        EXPECT_EQ(codificacao_de(unknown), nullptr) << unknown;
    }
}

// Every byte of iso-8859-1 is the code point of its number, so a stored
// text of any bytes is read back whole: what the exporter's warning relies on.
TEST(CsvEncoding, Latin1ReadsEveryByte) {
    const decodificacao d = decoding("iso-8859-1");
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string out;
    ASSERT_EQ(decodifica_para_utf8(d, all, out), std::string::npos);
    std::u32string points;
    for (std::size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            points += c;
            ++i;
        } else {
            points += static_cast<char32_t>((c & 0x1F) << 6 | (out[i + 1] & 0x3F));
            i += 2;
        }
    }
    ASSERT_EQ(points.size(), 256u);
    for (std::size_t b = 0; b < 256; ++b) {
        EXPECT_EQ(points[b], b);
    }
}

// What the CSV reader hands over, as text: the header's names or the
// problems, each as "LINE:CHARACTER: reason".
class recorded_reading : public destino_da_leitura {
  public:
    bool cabecalho(std::span<const std::string> nomes, std::size_t, notacao_da_renda) override {
        for (const std::string &n : nomes) {
            names.push_back(n);
        }
        return true;
    }
    void linha(std::span<const valor_lido> campos, std::size_t) override {
        for (const valor_lido &v : campos) {
            cells.emplace_back(v.texto);
        }
    }
    void problema_de_leitura(std::size_t linha, std::size_t caractere,
                             std::string motivo) override {
        problems.push_back(std::to_string(linha) + ":" + std::to_string(caractere) + ": " + motivo);
    }
    void aviso_de_leitura(std::size_t linha, std::string motivo) override {
        problems.push_back(std::to_string(linha) + ": aviso: " + motivo);
    }
    void nomes_de_celula(nomeador_de_celulas) override {}

    std::vector<std::string> names, cells, problems;
};

// The file's encoding, never guessed: UTF-8 unless one is named, and a
// named one never over a file that is UTF-8 or mixes UTF-8 with other bytes;
// each refusal at the line and character of the byte that decides it.
TEST(CsvReading, EncodingAsNamedOrRefused) {
    const std::string header = "codigo,nome\n";
    const std::string latin = "7,Jo\xE3o\n";       // Latin-1, cp1252
    const std::string dos = "8,Concei\x87\xC6o\n"; // cp850
    const std::string utf8 = "9,Jos\xC3\xA9\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string names_it =
        ": o arquivo está em outra codificação; diga qual com --codificacao=NOME "
        "(windows-1252 para o CSV de uma planilha no Windows, cp850 para um arquivo do MS-DOS, "
        "iso-8859-1 ou iso-8859-15), ou grave-o em UTF-8";
    const std::string two = ", e o arquivo tem outros caracteres em UTF-8: são duas "
                            "codificações; grave o arquivo inteiro em UTF-8";
    struct Case {
        const char *label;
        const char *encoding; // null: none named
        std::string file;
        std::vector<std::string> cells; // when read
        std::string problem;            // when refused
    };
    const Case cases[] = {
        {"UTF-8", nullptr, header + utf8, {"9", "Jos\xC3\xA9"}, ""},
        {"UTF-8 with its mark", nullptr, bom + header + utf8, {"9", "Jos\xC3\xA9"}, ""},
        {"ASCII with an encoding", "cp850", header + "7,Ana\n", {"7", "Ana"}, ""},
        {"Latin-1 unnamed", nullptr, header + latin, {}, "2:5: o byte 0xE3 não é UTF-8" + names_it},
        {"Latin-1 as windows-1252", "windows-1252", header + latin, {"7", "Jo\xC3\xA3o"}, ""},
        {"Latin-1 as iso-8859-1", "iso-8859-1", header + latin, {"7", "Jo\xC3\xA3o"}, ""},
        {"MS-DOS unnamed", nullptr, header + dos, {}, "2:9: o byte 0x87 não é UTF-8" + names_it},
        {"MS-DOS as cp850", "cp850", header + dos, {"8", "Concei\xC3\xA7\xC3\xA3o"}, ""},
        {"MS-DOS as windows-1252",
         "windows-1252",
         header + dos,
         {"8", "Concei\xE2\x80\xA1\xC3\x86o"},
         ""}, // garbled: the operator named it
        {"undefined in windows-1252",
         "windows-1252",
         header + "7,A\x81\n",
         {},
         "2:4: o byte 0x81 não é um caractere em windows-1252; confira a codificação do arquivo"},
        {"mixed unnamed", nullptr, header + utf8 + latin, {}, "3:5: o byte 0xE3 não é UTF-8" + two},
        {"mixed, the other byte first",
         "windows-1252",
         header + latin + utf8,
         {},
         "2:5: o byte 0xE3 não é UTF-8" + two},
        {"mixed as cp850", "cp850", header + utf8 + dos, {}, "3:9: o byte 0x87 não é UTF-8" + two},
        {"UTF-8 as cp850",
         "cp850",
         header + utf8,
         {},
         "2:6: caractere em UTF-8, e o arquivo inteiro é UTF-8 válido: importe-o sem "
         "--codificacao=cp850, que trocaria as suas letras"},
        {"the mark as windows-1252",
         "windows-1252",
         bom + header + "7,Ana\n",
         {},
         "1:0: o arquivo começa com a marca de UTF-8: é UTF-8; importe-o sem "
         "--codificacao=windows-1252"},
        {"the mark and a byte that is not UTF-8",
         nullptr,
         bom + header + latin,
         {},
         "2:5: o byte 0xE3 não é UTF-8, e o arquivo começa com a marca de UTF-8; grave o "
         "arquivo inteiro em UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<decodificacao> d;
        if (c.encoding != nullptr) {
            d = decoding(c.encoding);
        }
        recorded_reading r;
        le_csv(c.file, r, d ? &*d : nullptr);
        if (c.problem.empty()) {
            EXPECT_EQ(r.problems, std::vector<std::string>{});
            EXPECT_EQ(r.names, (std::vector<std::string>{"codigo", "nome"}));
            EXPECT_EQ(r.cells, c.cells);
        } else {
            EXPECT_EQ(r.problems, std::vector<std::string>{c.problem});
            EXPECT_EQ(r.names, std::vector<std::string>{});
        }
    }
}

} // namespace
