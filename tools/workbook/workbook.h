// Reading a workbook as spreadsheet programs save it: an Office Open XML
// workbook (.xlsx) or an OpenDocument spreadsheet (.ods), given whole in
// memory. The rows of each sheet are handed over one at a time, in workbook
// order, while the sheet's XML is inflated and parsed in blocks: only the
// shared strings and the styles are held whole.
//
// Built only with minizip and expat (CAD_CLIENT_COM_PLANILHAS defined).
// Hostile files are bounded: each part inflates to at most 4 GiB and to at
// most 200 times its compressed size, counted while it inflates; an XML part
// with a DOCTYPE or an entity declaration is refused; a sheet holds at most
// 1,048,576 rows and 16,384 columns, a cell at most 1 MiB of text.
#pragma once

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
    bool formula = false;      // the value is a formula's cached result
    bool formato_data = false; // a number shown as a date (.xlsx number formats)
    std::string_view valor;    // valid until the callback returns
};

struct linha_planilha {
    std::string_view planilha;       // the sheet's name
    std::uint32_t numero = 0;        // 1 is the first row
    std::span<const celula> celulas; // the cells holding something, by column
};

enum class resposta_linha {
    continua,         // go on with this sheet
    proxima_planilha, // skip the rest of this sheet, go on with the next
    para,             // read no further (the caller keeps its own reason)
};

enum class sistema_datas { d1900, d1904 };

struct info_pasta {
    tipo_pasta tipo = tipo_pasta::xlsx;
    sistema_datas datas = sistema_datas::d1900; // .ods dates are always ISO
};

using ao_ler_linha = std::function<resposta_linha(const linha_planilha &)>;

// Told, each time the reader takes in a piece of the file, how many of its
// bytes it has taken in so far (a count that ends near the file's size, a
// little past it for the parts of the archive's directory read again): for
// a caller's progress line.
using ao_ler_bytes = std::function<void(std::uint64_t lidos)>;

// Reads the workbook in `dados` (the whole file), calling `por_linha` for each
// row holding a non-empty cell, sheet after sheet in workbook order; empty
// rows and empty cells (also those a repeat count spans) are skipped, so a
// trailing run of empty rows costs nothing. `info` is filled before the first
// row. True when every sheet was read or the callback said `para`; false on a
// file that is no workbook or is damaged or over a limit, with a Portuguese
// reason in `motivo` naming the part ("xl/worksheets/sheet1.xml: ...") or the
// cell ("Clientes!D7: ..."), without the file's name; rows handed over before
// the failure stay handed over. No errno: the bytes are in memory already.
// Throws std::bad_alloc when memory runs out, and whatever `por_linha`
// throws; `ao_ler` is called from within the archive library and must not
// throw.
bool le_pasta_de_trabalho(std::string_view dados, const ao_ler_linha &por_linha, info_pasta &info,
                          std::string &motivo, const ao_ler_bytes &ao_ler = {});

// The cell of `linha` in column `coluna`, or an empty one (tipo vazia).
celula celula_na_coluna(const linha_planilha &linha, std::uint32_t coluna);

// The cell's name for messages: sheet and A1 reference ("Clientes!D7"); a
// sheet name other than letters, digits and '_' is quoted ("'Meus clientes'!A1").
std::string nome_da_celula(std::string_view planilha, std::uint32_t linha, std::uint32_t coluna);

struct data_civil {
    int dia = 0, mes = 0, ano = 0;
};

// The day of a date cell (ISO, time 00:00:00 or none) or of a date-formatted
// number (a serial day in the workbook's system). Refused, with the reason in
// `motivo`: a time of day, a fractional or negative serial, in the 1900
// system a serial below 61 (the system counts a 29/02/1900 that never was, so
// those days are ambiguous), a year past 9999, any other cell.
bool data_da_celula(const celula &c, sistema_datas sistema, data_civil &data, std::string &motivo);
