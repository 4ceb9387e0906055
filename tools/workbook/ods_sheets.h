// The rows of an OpenDocument spreadsheet (.ods): every sheet is in one
// part, content.xml, parsed as it inflates, its rows handed over one at a
// time; the automatic table styles before the sheets tell which are hidden.
// Repeat counts are expanded for the cells and rows holding something (cells
// only up to the header's last column, once the caller has named its
// header) and cost nothing for empty ones. A cell's text is its own
// paragraphs: what a merge covers, annotations, tables within a cell and
// the frames, shapes and images anchored to it are passed over. Dates are
// ISO text in this format.
#pragma once

#include "workbook/cells.h"
#include "workbook/memory_zip.h"

#include <string>
#include <string_view>

namespace pasta_de_trabalho {

// What the mimetype part of an OpenDocument spreadsheet holds.
inline constexpr std::string_view tipo_mime_ods = "application/vnd.oasis.opendocument.spreadsheet";

// The mimetype part of the package `zip`, which names its kind, into `tipo`
// (read no further than past 256 bytes). False with the reason in `motivo`
// when the part is missing or damaged.
bool le_tipo_mime(arquivo_zip &zip, std::string &tipo, std::string &motivo);

// Reads the sheets of the OpenDocument spreadsheet `zip` through
// `por_linha`, as le_pasta_de_trabalho (workbook.h) does: true when every
// sheet was read or `por_linha` said `para`; false with the reason in
// `motivo`, the rows handed over before it staying handed over. Throws
// std::bad_alloc and what `por_linha` throws.
bool le_ods(arquivo_zip &zip, const ao_ler_linha &por_linha, info_pasta &info, std::string &motivo);

} // namespace pasta_de_trabalho
