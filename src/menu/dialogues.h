// The dialogues of menu options 1 to 5. Each starts on a cleared screen,
// writes its own texts and returns without waiting for a closing key.
#pragma once

#include "register/client_list.h"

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

// Option 5: every client with all its fields, one per line
// (`formata_linha_relatorio`, report_line.h).
void relatorio_geral(cli *inicio);

// The code typed at the inclusion's prompt, converted as atol does (blanks,
// one sign, decimal digits up to the first other character, none giving 0).
// No value when the digits go beyond the 32-bit range.
std::optional<std::int32_t> codigo_digitado(const char *temp);
