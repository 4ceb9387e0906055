// Numbers as text, both ways: the integers and incomes typed at a prompt or
// read from a CSV cell, and incomes written as the report and the CSV
// dialects write them. They print nothing and keep nothing; only
// `converte_real` may change errno (strtod's ERANGE, for a number beyond a
// double's range). The C locale is assumed, which this program never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A decimal digit, 0 to 9.
constexpr bool digito(char c) {
    return c >= '0' && c <= '9';
}

// A blank that may stand around a number on its line: space, tab, CR, VT and
// FF. A line break is no blank here: it ends the line.
constexpr bool branco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// How many digits run in `texto` from position `desde` on (0 past its end).
std::size_t conta_digitos(std::string_view texto, std::size_t desde);

// `texto` without the blanks that begin and end it.
std::string_view sem_brancos(std::string_view texto);

// One decimal integer, 32-bit, with an optional sign, alone in `linha` but
// for blanks: decimal only ("010" is 10, "0x1A" none). No value for anything
// else, an empty line or a number out of range included.
std::optional<std::int32_t> converte_inteiro(std::string_view linha);

// One finite decimal number (digits, optional point and digits, optional
// exponent; a sign first), alone in `linha` but for blanks. No value for
// anything else: a comma, "inf", "nan", hexadecimal, or a number beyond the
// range of a double.
std::optional<double> converte_real(std::string_view linha);

// Room `formata_real` needs: "-1.79769e+308" and more.
inline constexpr std::size_t tamanho_real = 32;

// Writes `valor` as printf's %g does (6 significant digits: 350.5, 120,
// 2e+06) into `destino`, which has room for tamanho_real bytes; writes no
// terminator and returns the end of what it wrote.
char *formata_real(char *destino, double valor);

// Most incomes are whole cents. For those the shortest text that reads back
// to the same double is the cents' own digits: a decimal of at most 15
// significant digits is the only one of its length that rounds to its double,
// and integer arithmetic writes it several times faster than std::to_chars.
// `em_centavos`: whether `renda` is the double nearest to a whole number of
// cents from 0.01 to below 1e13 (below 10^15 cents: within 15 digits), and
// which (`centavos` is left unspecified when not). `escreve_centavos`: those
// cents in fixed notation without the zeros that end them, with `ponto` as
// the decimal mark (at most 17 bytes, no terminator); returns the end.
// `digitos_significativos`: the digits of a nonzero number of cents but the
// zeros that end it.
bool em_centavos(double renda, std::uint64_t &centavos);
char *escreve_centavos(char *p, std::uint64_t centavos, char ponto);
int digitos_significativos(std::uint64_t centavos);
