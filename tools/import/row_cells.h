// The cells of a row as the field rules (field_rules.h) take them: the
// cells of the register's columns picked by the header's map, refused when
// their kind gives no value at all, and their texts as the rules read them.
// Problems and warnings go to the report; nothing is printed here.
#pragma once

#include "import/column_map.h"
#include "import/import_report.h"
#include "import/import_rows.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Each column's cell in a row.
using celulas_das_colunas = std::array<const valor_lido *, total_colunas>;

// A row's fields as the rules take them: the cells' texts, but a CPF that a
// sheet made a number given its zeros back and a date cell as DD/MM/AAAA.
// The income is read from its cell only when checked (valor_da_renda): its
// reading is the longest of a row's checks, and runs while the code's and
// the CPF's slots in the tables come in. The texts may point into `cpf` and
// `dn`: a campos_lidos is not copied.
struct campos_lidos {
    std::string_view texto[total_colunas];
    char cpf[12] = {};
    char dn[16] = {};
    const valor_lido *renda = nullptr;
    notacao_da_renda notacao = notacao_da_renda::ponto;

    campos_lidos() = default;
    campos_lidos(const campos_lidos &) = delete;
    campos_lidos &operator=(const campos_lidos &) = delete;
};

// Picks the cells of the register's columns from the row `campos` into
// `celula`. False, the problems reported, when the row has another number
// of cells than the header, or when a picked cell holds what no field takes,
// whatever its column: an error, a formula saved without its result, a
// boolean.
bool celulas_da_linha(std::span<const valor_lido> campos, const mapa_de_colunas &mapa,
                      std::size_t linha, relatorio &r, celulas_das_colunas &celula);

// The fields of the picked cells, incomes in `notacao`. False, the problems
// reported, when a cell's kind makes its field no value at all (a date for a
// name, a date-formatted number that is no day, a plain number for a date);
// a number cell for a name, or for a CPF, is a warning.
bool le_campos(const celulas_das_colunas &celula, notacao_da_renda notacao, std::size_t linha,
               relatorio &r, campos_lidos &v);

// The income cell as a number when it reads as one; `motivo`, the reason to
// give when it does not or is not positive (a literal).
std::optional<double> valor_da_renda(const campos_lidos &v, std::string_view &motivo);
