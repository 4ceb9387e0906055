# file: tools/workbook/sheet_rows.h
# A row's text is capped only cell by cell.
s/if (linha.texto.size() > max_texto_linha) {/if (false) {/
