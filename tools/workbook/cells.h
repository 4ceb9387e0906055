// What the workbook reader (workbook.h) hands over: each cell as stored,
// each row with its sheet's name and number, what the caller answers after
// a row, and what the reader tells of the workbook itself; and the lookups
// on a row and the names of cells for messages.
#pragma once

#include "common/dates.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

enum class tipo_pasta { xlsx, ods };

enum class tipo_celula : unsigned char {
    vazia,             // no value (never in a row's cells: see celula_na_coluna)
    numero,            // `valor` the stored text exactly ("1500.5", "1E-3")
    texto,             // `valor` the text, UTF-8 (expat checked it)
    booleano,          // `valor` "1" or "0"
    erro,              // `valor` the error as stored ("#DIV/0!")
    formula_sem_valor, // a formula saved without its result; `valor` empty
    data,              // `valor` an ISO date as stored ("1980-03-15", "1980-03-15T00:00:00")
};

struct celula {
    std::uint32_t coluna = 0; // 0 is column A
    tipo_celula tipo = tipo_celula::vazia;
    bool formula = false;      // a formula's: the value is its cached result
    bool formato_data = false; // a number shown as a date (.xlsx number formats)
    std::string_view valor;    // valid until the callback returns
};

struct linha_de_celulas {
    std::string_view nome_da_folha;  // the sheet's name
    std::uint32_t folha = 0;         // the sheet's place in the workbook, 0 the first
    bool folha_oculta = false;       // hidden or very hidden: only its first row comes
    std::uint32_t numero = 0;        // 1 is the first row
    std::span<const celula> celulas; // the cells holding something, by column
};

enum class resposta_linha {
    continua,      // go on with this sheet
    proxima_folha, // skip the rest of this sheet, go on with the next
    para,          // read no further (the caller keeps its own reason)
    // Go on with this sheet, this row being its header: the cells of the
    // following rows right of this row's last cell are dropped unread (a
    // repeat count spanning them is never expanded).
    ate_a_ultima_coluna,
};

struct info_pasta {
    tipo_pasta tipo = tipo_pasta::xlsx;
    sistema_datas datas = sistema_datas::d1900; // .ods dates are always ISO
};

using ao_ler_linha = std::function<resposta_linha(const linha_de_celulas &)>;

// Told, each time the reader takes in a piece of the file, how many of its
// bytes it has taken in so far (a count that ends near the file's size, a
// little past it for the parts of the archive's directory read again): for
// a caller's progress line.
using ao_ler_bytes = std::function<void(std::uint64_t lidos)>;

// The cell of `linha` in column `coluna`, or an empty one (tipo vazia).
celula celula_na_coluna(const linha_de_celulas &linha, std::uint32_t coluna);

// The cell's name for messages: sheet and A1 reference ("Clientes!D7"); a
// sheet name other than letters, digits and '_' is quoted ("'Meus clientes'!A1").
std::string nome_da_celula(std::string_view folha, std::uint32_t linha, std::uint32_t coluna);
