# file: tools/workbook/ods_sheets.cpp
# Row 1,048,576, the last a sheet holds, is refused in an .ods.
s/numero_linha + repete_linha > max_linhas/numero_linha + repete_linha >= max_linhas/
