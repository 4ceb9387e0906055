// The base of a workbook export: what each row held when it was exported,
// kept in a hidden column beside the five, so that --atualizar can tell what
// the sheet changed from what the register changed since.
//
// A row's base cell is one text: "B1|código|nome|CPF|renda|dn|soma". The
// fields are the stored ones, byte for byte, with '%', '|', '_', control
// bytes and (in a field that is not UTF-8 a sheet can hold) every byte from
// 0x80 written as %HH; the income in its shortest exact form ("1500.5", "nan").
// The sum is the content hash (src/base/content_hash.h) of everything
// before its '|', 16 hexadecimal digits: a cell edited by hand no longer
// matches it.
//
// The column's header names it, says not to change it, and records the
// export: the register's content hash (the one the load computes over the
// whole file), the date and time, and whether every client was exported or
// only chosen codes. A spreadsheet keeps a header cell through any save (and
// a CSV saved from the sheet keeps it too), where a document property or a
// hidden sheet would be lost or never read.
#pragma once

#include "register/client_file.h"
#include "register/client_record.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// How the base column's header starts; the importer knows the column by it.
inline constexpr std::string_view prefixo_cabecalho_base =
    "Base da exportação (não altere esta coluna)";

// What the header records of the export.
struct dados_da_exportacao {
    std::uint64_t resumo = 0; // the register's content hash
    std::string quando;       // "DD/MM/AAAA HH:MM:SS", local time
    bool completa = true;     // every client, or only chosen codes
};

// The header cell: the prefix, then " | cadastro HHHHHHHHHHHHHHHH |
// DD/MM/AAAA HH:MM:SS | todos os clientes" (or "códigos escolhidos"): no ';'
// nor ',', which the importer's CSV reader would take for separators.
std::string cabecalho_da_base(std::uint64_t resumo, std::time_t quando, bool completa);

// True when a header cell names the base column.
bool e_cabecalho_da_base(std::string_view celula);

// What a base column's header records; nullopt when it is no such header or
// its record was changed.
std::optional<dados_da_exportacao> le_cabecalho_da_base(std::string_view celula);

// The base cell of a client as exported.
std::string celula_da_base(const cli &registro, const comprimentos_texto &comprimentos);

enum class leitura_da_base {
    lida,     // `base` holds the row's fields as exported
    alterada, // not the form written here, or its sum does not match
};

// Reads a base cell into `base` (its NUL-terminated fields; `prox` null).
// On `alterada`, `base` is left zeroed.
leitura_da_base le_base(std::string_view celula, cli &base);
