# file: tools/xlsx/xlsx_export.cpp
# The workbook export counts U+FFFE and U+FFFF as bytes that are not UTF-8.
s/^    t\.nao_caracteres = troca_nao_caracteres(copia) > 0 || t\.nao_caracteres;$/    t.invalidos = troca_nao_caracteres(copia) > 0 || t.invalidos;/
