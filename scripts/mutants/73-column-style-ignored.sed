# file: tools/workbook/xlsx_sheets.cpp
# A cell without its own style does not take its column's.
s/return colunas.estilo(atual.coluna, estilo) \&\& estilos.e_data(estilo);/return false;/
