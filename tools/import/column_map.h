// The header's map of the register's columns: which of a row's cells holds
// each one. The columns are found by name in any order (coluna_de); other
// columns are ignored, but for a workbook export's base column
// (common/export_base.h), which is mapped too.
#pragma once

#include "import/import_report.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

struct mapa_de_colunas {
    std::array<int, total_colunas> posicao{}; // each column's cell, from 0; -1 when missing
    int base = -1;                            // the export's base column, -1 when absent
    std::size_t celulas = 0;                  // the header's cells, which every row must have
};

// Maps the header `nomes`, at line `linha`, and tells `r` the map (for
// naming cells). False, each problem reported, when a column is missing or
// repeated or a name holds a control character (not echoed: it would reach
// the terminal as it stands); an ignored name is a warning.
bool mapeia_colunas(std::span<const std::string> nomes, std::size_t linha, relatorio &r,
                    mapa_de_colunas &mapa);
