// One client as a line of the general report, " 17, Ana Souza,
// 111.444.777-35, 1500.5, 15/03/1980": written by the report of menu option
// 5 and by busca_clientes. It only formats: the caller writes the line out.
#pragma once

#include "register/client_record.h"

#include <cstddef>

// Room for one report line: the longest code, income and name, CPF and date
// with every byte escaped.
inline constexpr std::size_t tamanho_linha_relatorio = 264;

// Writes " 17, Ana Souza, 111.444.777-35, 1500.5, 15/03/1980" (one blank
// first, no line break, no terminator) into `destino`, which has room for
// tamanho_linha_relatorio bytes; returns its length. Each text stops at its
// terminator or at its field's width, whichever comes first, and is written
// as a screen shows a stored text: its control characters and its stray
// bytes 0x80 to 0x9F as "\x1B" escapes (`copia_visivel`, utf8.h). The
// income is written as printf's %g writes it. It cannot fail.
std::size_t formata_linha_relatorio(const cli &registro, char *destino);
