#include "base/utf8.h"
#include "console/console.h"
#include "menu/dialogues.h"
#include "register/report_line.h"
#include "unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

cli client(std::int32_t codigo, const char *nome, const char *cpf, double renda, const char *dn) {
    cli registro{};
    registro.codigo = codigo;
    std::snprintf(registro.nome, sizeof registro.nome, "%s", nome);
    std::snprintf(registro.CPF, sizeof registro.CPF, "%s", cpf);
    registro.renda = renda;
    std::snprintf(registro.dn, sizeof registro.dn, "%s", dn);
    return registro;
}

std::string formatted(const cli &registro) {
    char linha[tamanho_linha_relatorio];
    const std::size_t n = formata_linha_relatorio(registro, linha);
    EXPECT_LE(n, tamanho_linha_relatorio);
    return {linha, n};
}

std::string as_printf(const cli &r) {
    char linha[256];
    std::snprintf(linha, sizeof linha, " %d, %s, %s, %g, %s", r.codigo, r.nome, r.CPF, r.renda,
                  r.dn);
    return linha;
}

TEST(ReportLine, MatchesPrintfOnTheExtremes) {
    const char *longest_name = "Maria Aparecida dos Santos Xz"; // 29 bytes, the field's room
    const cli table[] = {
        client(17, "Ana Souza", "111.444.777-35", 1500.5, "15/03/1980"),
        client(INT32_MIN, longest_name, "999.999.999-99", -DBL_MAX, "31/12/9999"),
        client(INT32_MAX, "", "", 0, ""),
        client(-1, "Jos\xc3\xa9", "11144477735", -std::nan(""), "01/01/1900"),
        client(0, "a", "1", HUGE_VAL, "1"),
        client(5, "b", "2", -HUGE_VAL, "2"),
        client(6, "c", "3", 5e-324, "3"),
        client(7, "d", "4", -0.0, "4"),
        client(8, "e", "5", 999999.5, "5"),
        client(9, "f", "6", 999999.99, "6"),
        client(10, "g", "7", 99999.95, "7"),
        client(11, "h", "8", 0.01, "8"),
        client(12, "i", "9", 1e6, "9"),
        client(13, "j", "0", 123456.5, "0"),
    };
    EXPECT_EQ(formatted(table[0]), " 17, Ana Souza, 111.444.777-35, 1500.5, 15/03/1980");
    for (const cli &registro : table) {
        EXPECT_EQ(formatted(registro), as_printf(registro));
    }
}

TEST(ReportLine, IncomeIsPrintfGOnRandomValues) {
    std::mt19937_64 generator(1980);
    std::uniform_real_distribution<double> exponent(-12, 12);
    for (int i = 0; i < 40000; ++i) {
        const double scaled = std::pow(10.0, exponent(generator));
        // Short decimals too, where the rounding at the sixth digit is a tie.
        // Amounts in cents around the six significant digits %g keeps.
        const double cents = static_cast<double>(generator() % 200000000) / 100;
        const double renda = i % 4 == 0   ? std::round(scaled * 100) / 100
                             : i % 4 == 1 ? scaled
                             : i % 4 == 2 ? cents
                                          : std::bit_cast<double>(generator());
        const cli registro = client(i, "Nome", "111.444.777-35", renda, "15/03/1980");
        ASSERT_EQ(formatted(registro), as_printf(registro)) << renda;
    }
}

TEST(ReportLine, UnterminatedFieldsStopAtTheirWidth) {
    cli registro = client(1, "", "", 2, "");
    std::memset(registro.nome, 'N', sizeof registro.nome);
    std::memset(registro.CPF, 'C', sizeof registro.CPF);
    std::memset(registro.dn, 'D', sizeof registro.dn);
    EXPECT_EQ(formatted(registro), " 1, " + std::string(30, 'N') + ", " + std::string(15, 'C') +
                                       ", 2, " + std::string(11, 'D'));
}

// A register copied from elsewhere may hold controls in any text: each text
// shows them escaped, and the longest such line still fits.
TEST(ReportLine, ControlsInTheTextsAreEscaped) {
    // Adjacent literals, so that no hex escape runs into the digits after it.
    const char *nome = "\x1B]0;x\a\xC2\x9B"
                       "Ana";
    const char *cpf = "111\x1B"
                      "444\x9B"
                      "777-35";
    const char *dn = "15\x9B"
                     "03\x1B"
                     "1980";
    EXPECT_EQ(formatted(client(4, nome, cpf, 2, dn)),
              R"( 4, \x1B]0;x\x07\xC2\x9BAna, 111\x1B444\x9B777-35, 2, 15\x9B03\x1B1980)");
    const auto times = [](std::size_t n, const std::string &piece) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += piece;
        }
        return text;
    };
    cli longest = client(INT32_MIN, "", "", -DBL_MAX, "");
    std::memset(longest.nome, '\x1B', sizeof longest.nome);
    std::memset(longest.CPF, '\x9B', sizeof longest.CPF);
    std::memset(longest.dn, '\x7F', sizeof longest.dn);
    EXPECT_EQ(formatted(longest), " -2147483648, " + times(30, R"(\x1B)") + ", " +
                                      times(15, R"(\x9B)") + ", -1.79769e+308, " +
                                      times(11, R"(\x7F)"));
}

// The code point of the well-formed sequence of `n` bytes `text` starts with.
char32_t code_point(std::string_view text, std::size_t n) {
    char32_t point = static_cast<unsigned char>(text[0]) & (n == 1 ? 0x7F : 0x3F >> (n - 1));
    for (std::size_t i = 1; i < n; ++i) {
        point = point << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return point;
}

// The characters that reorder or hide text on a screen.
bool reorders(char32_t p) {
    return p == 0x061C || (p >= 0x200B && p <= 0x200F) || (p >= 0x202A && p <= 0x202E) ||
           (p >= 0x2060 && p <= 0x2069) || p == 0xFEFF;
}

// The escapes written the plain way, a character at a time, for the
// report's word-at-a-time look to be held against: a control character, a
// character that reorders or hides text, or a byte 0x80 to 0x9F outside a
// well-formed sequence, as \xHH.
std::string shown_plainly(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t n = sequencia_utf8(text);
        const bool c1 = c == 0xC2 && n == 2 && static_cast<unsigned char>(text[1]) < 0xA0;
        const std::size_t piece = n == 0 ? 1 : n;
        const bool escaped = c < 0x20 || c == 0x7F || c1 || (n == 0 && c >= 0x80 && c < 0xA0) ||
                             (n > 1 && reorders(code_point(text, n)));
        for (const char b : text.substr(0, piece)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
            out += escaped ? std::string(hex) : std::string(1, b);
        }
        text.remove_prefix(piece);
    }
    return out;
}

// Fields of bytes drawn near every boundary the look knows (terminator,
// controls, C1, leads, second bytes, the characters that reorder text and
// their neighbours), of every length, terminated or not.
TEST(ReportLine, EscapesAsThePlainRuleOnRandomFields) {
    const unsigned char alphabet[] = {0x00, 'a',  ' ',  0x1B, 0x7F, 0x80, 0x83,
                                      0x9B, 0x9C, 0x9F, 0xA0, 0xBB, 0xBF, 0xC2,
                                      0xC3, 0xD8, 0xDF, 0xE2, 0xEF, 0xF0, 0xFF};
    const std::string_view sequences[] = {
        "\xE2\x80\xAE", "\xE2\x80\x8B", "\xE2\x80\x8A", "\xE2\x80\x90", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\xA0", "\xE2\x81\xA9", "\xE2\x81\x9F", "\xE2\x81\xAA",
        "\xD8\x9C",     "\xD8\x9B",     "\xD8\xA7",     "\xEF\xBB\xBF", "\xEF\xBB\xBE",
        "\xEF\xBF\xBD", "\xC3\x89"};
    std::mt19937 generator(18);
    const auto fill = [&](char *field, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const auto draw = generator() % 6;
            if (draw == 0) {
                // A whole sequence, cut where the field ends.
                const std::string_view s = sequences[generator() % std::size(sequences)];
                const std::size_t n = std::min(s.size(), width - i);
                s.copy(field + i, n);
                i += n - 1;
                continue;
            }
            const bool plain = draw > 2;
            field[i] = plain ? 'a' : static_cast<char>(alphabet[generator() % sizeof alphabet]);
        }
    };
    for (int i = 0; i < 200000; ++i) {
        cli registro = client(i, "", "", 1, "");
        fill(registro.nome, sizeof registro.nome);
        fill(registro.CPF, sizeof registro.CPF);
        fill(registro.dn, sizeof registro.dn);
        const auto text = [](const char *field, std::size_t width) {
            return shown_plainly({field, strnlen(field, width)});
        };
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on
        // "literal" + std::string&&.
        std::string expected = " ";
        expected += std::to_string(i);
        expected += ", ";
        expected += text(registro.nome, sizeof registro.nome);
        expected += ", ";
        expected += text(registro.CPF, sizeof registro.CPF);
        expected += ", 1, ";
        expected += text(registro.dn, sizeof registro.dn);
        ASSERT_EQ(formatted(registro), expected);
    }
}

// The query's and the listing's way to write a stored text: escaped in the
// console's buffer, also when it is longer than the whole buffer.
TEST(ConsoleField, WritesTheTextEscaped) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{20000}}) {
        std::string stored;
        std::string expected = "[";
        for (std::size_t i = 0; i < n; ++i) {
            stored += "\x1B\xC3\x89";
            expected += "\\x1B\xC3\x89";
        }
        EXPECT_EQ(captured_stdout([&] {
                      console::escreve("[");
                      console::escreve_campo(stored);
                  }),
                  expected)
            << n;
    }
}

// What `relatorio_geral` writes to standard output.
std::string report_of(cli *inicio) {
    return captured_stdout([&] { relatorio_geral(inicio); });
}

// Several times the console's 64 KiB buffer, lines of every length, so that
// lines meet the buffer's end at every offset.
TEST(GeneralReport, EveryLineInListOrderAcrossTheOutputBuffer) {
    std::vector<cli> clients;
    std::mt19937 generator(5);
    for (int i = 0; i < 6000; ++i) {
        const std::string nome(1 + generator() % 29, static_cast<char>('a' + i % 26));
        clients.push_back(client(i - 3000, nome.c_str(), "111.444.777-35",
                                 static_cast<double>(generator() % 1000000) / 7, "15/03/1980"));
    }
    std::string expected = "\n\tRELATORIO GERAL:\n";
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i].prox = i + 1 < clients.size() ? &clients[i + 1] : nullptr;
        expected += '\n';
        expected += as_printf(clients[i]);
    }
    EXPECT_EQ(report_of(clients.data()), expected);
    EXPECT_EQ(report_of(nullptr), "\n\tRELATORIO GERAL:\n");
}

} // namespace
