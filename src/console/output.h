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
// A stored text (a name, a CPF, a date) as escreve writes it, but with the
// bytes that could drive the terminal written as "\x1B" escapes
// (`copia_visivel`, utf8.h): a register copied from elsewhere may hold any.
void escreve_campo(std::string_view campo);
void escreve_inteiro(std::int32_t valor);
// General notation with 6 significant digits, as printf's %g: 350.5, 120,
// 2e+06 (`formata_real`, numbers.h).
void escreve_real(double valor);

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
