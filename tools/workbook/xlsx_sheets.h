// The rows of an Office Open XML workbook (.xlsx): the package's
// relationships lead to the workbook part (its sheets in order, which are
// hidden, and its date system), to the styles (which number formats show a
// date) and to the shared strings, held whole (xlsx_parts.h); then each
// worksheet is parsed as it inflates, its rows handed over one at a time. A
// cell's style is its own, else its row's where the row has customFormat,
// else its column's. Chart and dialog sheets hold no cells and are passed
// over.
#pragma once

#include "workbook/cells.h"
#include "workbook/memory_zip.h"

#include <string>

namespace pasta_de_trabalho {

// Reads the worksheets of the package `zip` (one that holds
// "[Content_Types].xml") through `por_linha`, as le_pasta_de_trabalho
// (workbook.h) does: `info.datas` set from the workbook part before the
// first row; true when every sheet was read or `por_linha` said `para`;
// false with the reason in `motivo`, the rows handed over before it staying
// handed over. Throws std::bad_alloc and what `por_linha` throws.
bool le_xlsx(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info,
             std::string &motivo);

} // namespace pasta_de_trabalho
