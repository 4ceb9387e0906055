// Reading a workbook (.xlsx or .ods, workbook.h) as rows for the importer:
// the one visible sheet whose first row holding something has at least two
// of the column names (import_rows.h) is the clients' sheet, that row its
// header; its rows are handed over with their cells as typed, a formula's
// flagged. Two or more visible sheets with the header refuse the file,
// naming them; a hidden sheet is never read, only named when it alone has
// the header. A date cell, and a
// number shown as a date, come with their day in the workbook's date system.
// Built only with the workbook reader (CAD_CLIENT_COM_PLANILHAS).
#pragma once

#include "import/import_rows.h"
#include "workbook/workbook.h"

#include <string_view>

// Reads the workbook whose bytes are `dados` and hands the clients' sheet to
// `destino`: first the names of its cells (nomes_de_celula), then its header
// (with the text notation of a workbook's income cells) and its rows. A
// damaged or hostile file, or one with no such sheet, is a problem of the
// whole file (line 0); rows handed over before a failure stay handed over.
// `ao_ler`, when given, is told the bytes of `dados` read so far
// (workbook.h; it must not throw). Throws std::bad_alloc when memory runs
// out, and what `destino` throws.
void le_xlsx_ou_ods(std::string_view dados, destino_da_leitura &destino,
                    const ao_ler_bytes &ao_ler = {});
