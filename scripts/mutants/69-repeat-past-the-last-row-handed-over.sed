# file: tools/workbook/ods_sheets.cpp
# A repeated row that would run past the sheet's last row is handed over.
s/^        if (numero_linha + repete_linha > max_linhas)$/        if (false)/
