// Writes to standard output through one buffer, so that a long report costs
// a few system calls. Everything buffered is written out before every read,
// every clearing of the screen and every exit, so each prompt is visible
// while its entry is awaited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

void escreve(std::string_view texto);
void escreve_inteiro(std::int32_t valor);
// General notation with 6 significant digits, as printf's %g: 350.5, 120, 2e+06.
void escreve_real(double valor);

// Room `formata_real` needs: "-1.79769e+308" and more.
inline constexpr std::size_t tamanho_real = 32;

// Writes `valor` as printf's %g does into `destino` (room for tamanho_real
// bytes, no terminator); returns the end of what it wrote.
char *formata_real(char *destino, double valor);

// Most incomes are whole cents. For those the shortest text that reads back
// to the same double is the cents' own digits: a decimal of at most 15
// significant digits is the only one of its length that rounds to its double,
// and integer arithmetic writes it several times faster than std::to_chars.
// `em_centavos`: whether `renda` is the double nearest to a whole number of
// cents from 0.01 to below 1e13 (below 10^15 cents: within 15 digits), and
// which. `escreve_centavos`: those cents in fixed notation without the zeros
// that end them, with `ponto` as the decimal mark (at most 17 bytes); returns
// the end.
// `digitos_significativos`: the digits of a nonzero number of cents but the
// zeros that end it.
bool em_centavos(double renda, std::uint64_t &centavos);
char *escreve_centavos(char *p, std::uint64_t centavos, char ponto);
int digitos_significativos(std::uint64_t centavos);

// Room for `maximo` bytes (at most 64 KiB) at the end of the buffer, what is
// buffered written out first when need be, so that a long text is formatted
// straight into it; `avanca(n)` then keeps the first `n` of them. Null once
// the console is lost.
char *reserva(std::size_t maximo);
void avanca(std::size_t n);

// Blanks the window and puts the cursor at the top-left corner; writes
// nothing when standard output is not a terminal.
void clrscr();

// Writes out what is buffered.
void descarrega();

// Writes again what was written since the last "\n" (the pending prompt)
// and writes it out.
void reescreve_ultima_linha();

// True once a write to the console failed: the console is gone, and what
// would be written next is dropped.
bool console_perdida();

} // namespace console
