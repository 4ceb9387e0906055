// Reading a workbook as spreadsheet programs save it: an Office Open XML
// workbook (.xlsx) or an OpenDocument spreadsheet (.ods), given whole in
// memory. The rows of each sheet are handed over one at a time, in workbook
// order, while the sheet's XML is inflated and parsed in blocks: only the
// shared strings and the styles are held whole.
//
// Built only with minizip and expat (CAD_CLIENT_COM_PLANILHAS defined).
// Hostile files are bounded (memory_zip.h, xml_parser.h, file_budget.h):
// each part inflates to at most 4 GiB and 200 times the compressed bytes
// read for it, the whole file to at most 4 GiB and 200 times its size,
// counted while they inflate; each part is read at most once; two entries of
// one name refuse the file; an XML part with a DOCTYPE or an entity
// declaration, or nested deeper than 512 elements, is refused; a file holds
// whole at most 24 times its size in text (16 MiB to 512 MiB) and
// 8,000,000 texts; a sheet holds at most 1,048,576
// rows and 16,384 columns, a cell (and a shared string) at most 1 MiB of
// text and a row 16 MiB, each checked as the text grows; a repeat that would
// run past the last row is refused before any of it is handed over, and a
// repeat right of the header (resposta_linha) is never expanded.
//
// The reader's parts: memory_zip.h (the archive), xml_parser.h (expat, and
// what keeps hostile XML out), xlsx_sheets.h and ods_sheets.h (the two
// formats, sharing sheet_rows.h), cells.h (what is handed over) and
// cell_dates.h (the day a cell stands for).
#pragma once

#include "workbook/cell_dates.h"
#include "workbook/cells.h"

#include <string>
#include <string_view>

// Reads the workbook in `dados` (the whole file), calling `por_linha` for each
// row holding a non-empty cell, sheet after sheet in workbook order; empty
// rows and empty cells (also those a repeat count spans) are skipped, so a
// trailing run of empty rows costs nothing. A hidden sheet (an .xlsx state
// "hidden" or "veryHidden", an .ods table style with table:display="false")
// gives only its first such row, flagged (linha_de_celulas::folha_oculta),
// so that a caller can tell what it holds without reading it. `info` is
// filled before the first row. True when every sheet was read or the
// callback said `para`; false on a file that is no workbook or is damaged or
// over a limit, with a Portuguese reason in `motivo` naming the part
// ("xl/worksheets/sheet1.xml: ...") or the cell ("Clientes!D7: ..."),
// without the file's name; rows handed over before the failure stay handed
// over. No errno: the bytes are in memory already. Throws std::bad_alloc
// when memory runs out, and whatever `por_linha` throws; `ao_ler` is called
// from within the archive library and must not throw.
bool le_pasta_de_trabalho(std::string_view dados, const ao_ler_linha &por_linha, info_pasta &info,
                          std::string &motivo, const ao_ler_bytes &ao_ler = {});
