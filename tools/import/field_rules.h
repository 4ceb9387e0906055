// The rules a client's fields pass on their way from a file into the
// register: the inclusion dialogue's, with the reasons the import's report
// gives. The importer checks every field of a new client's row by them, the
// update (update.h) each field a row changes, so that a rule holds alike for
// new clients and changed ones.
//
// Each rule returns the problem, or nothing when the value passes and was
// written into the record's field (the text fields padded with zero bytes);
// after a problem the field holds nothing to use. They print nothing.
#pragma once

#include "base/utf8.h"
#include "import/import_rows.h"
#include "register/client_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Why a name holding U+FFFE or U+FFFF is refused.
inline constexpr std::string_view nome_com_nao_caractere =
    "nome com U+FFFE ou U+FFFF, que não são caracteres (não-caracteres do Unicode): uma "
    "planilha não os guarda; tire-os do nome";

// What a refused income adds to its text when nothing more precise is known.
inline constexpr std::string_view renda_deve_ser_positiva = " (deve ser um número maior que zero)";

// Any field: a text holding a control character, which would reach the
// terminal as it stands in a message, is refused and not echoed. Inline:
// every row runs it on each of its fields.
std::string problema_de_controle(coluna c);
inline std::optional<std::string> confere_sem_controle(coluna c, std::string_view texto) {
    if (!tem_caractere_de_controle(texto)) {
        return std::nullopt;
    }
    return problema_de_controle(c);
}

// A positive code of at most 2147483647: a text cell as converte_codigo_exato
// (common/tool_support.h) reads it, or a number cell holding a whole number.
std::optional<std::string> confere_codigo(const valor_lido &celula, std::int32_t &codigo);

// A name of at most sizeof(cli::nome) - 1 bytes, without U+FFFE or U+FFFF
// (tem_nao_caractere), which a workbook cannot hold: the .xlsx export would
// write another name.
std::optional<std::string> confere_nome(std::string_view nome, cli &registro);

// A CPF valida_cpf takes, fitting the field.
std::optional<std::string> confere_cpf(std::string_view cpf, cli &registro);

// An income above zero: `valor` the cell read as a number, when it reads as
// one; `texto` the cell as the file holds it; `porque` what the problem adds
// after it (" (deve ser ...)").
std::optional<std::string> confere_renda(std::optional<double> valor, std::string_view texto,
                                         std::string_view porque, cli &registro);

// A date valida_data takes, fitting the field.
std::optional<std::string> confere_data(std::string_view dn, cli &registro);

// Whether a date reads only as month/day: its characters 4 and 5 (the month
// where valida_data reads one) make a number above 12, 1 and 2 (the day)
// one of at most 12, and with those two swapped valida_data takes it
// ("03/15/1980"); a two-digit year too ("03/15/80", checked as 2000), as a
// spreadsheet in an English locale shows a date. A file holding one has its
// dates as month/day/year.
bool data_mes_dia(std::string_view dn);

// The refusal of the whole file at its first such date `dn`.
std::string problema_de_mes_dia(std::string_view dn);
