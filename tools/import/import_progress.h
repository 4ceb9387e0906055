// The importer's long steps with the progress line (common/progress.h):
// the reading of the file to import, step "lendo", and the save of the
// register, step "gravando". A CSV is counted by its lines (counted ahead
// only when the line can be shown), a workbook by the bytes of the file its
// reader takes in (its rows are not known before the end), the save by the
// clients written.
#pragma once

#include "common/progress.h"
#include "import/import_csv.h"
#include "import/import_rows.h"
#include "register/client_file.h"

#include <string>

// Reads `bruto` as le_csv does (in `lida_em`, when given), or with `pasta`
// as le_xlsx_ou_ods does, into `destino`; the step's line, when shown, is
// ended after the last row. Throws as those readers throw.
void le_arquivo_importado(std::string bruto, bool pasta, destino_da_leitura &destino, progresso &p,
                          const decodificacao *lida_em = nullptr);

// grava_clientes with the step "gravando"; outcome and `erro` as it gives
// them, and the line, when shown, ended.
resultado_gravacao grava_com_progresso(const char *caminho, const cli *ini,
                                       const estado_carga &carga, int &erro, progresso &p);
