// The dialogues of menu options 1 to 5. Each starts on a cleared screen,
// writes its own texts and returns without waiting for a closing key.
#pragma once

#include "client_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Option 1: registers one new client. False, with nothing registered, when
// storage cannot be obtained and the operator answers s: the run is then to
// end through the driver's `finalize`.
bool inclusao(cli *&inicio);

// Option 2: shows the client of a code.
void consulta(cli *inicio);

// Option 3: removes the client of a code, with no confirmation.
void exclusao(cli *&inicio);

// Option 4: name and CPF of every client whose name begins with a letter.
void lista_nome_cpf(cli *inicio);

// Option 5: every client with all its fields, one per line.
void relatorio_geral(cli *inicio);

// Room for one report line: the longest code, name, CPF, income and date.
inline constexpr std::size_t tamanho_linha_relatorio = 128;

// Writes " 17, Ana Souza, 111.444.777-35, 1500.5, 15/03/1980" (one blank
// first, no line break) into `destino`, which has room for
// tamanho_linha_relatorio bytes; returns its length. The income is written
// as printf's %g writes it.
std::size_t formata_linha_relatorio(const cli &registro, char *destino);

// The code typed at the inclusion's prompt, converted as atol does (blanks,
// one sign, decimal digits up to the first other character, none giving 0).
// No value when the digits go beyond the 32-bit range.
std::optional<std::int32_t> codigo_digitado(const char *temp);
