# file: tools/workbook/sheet_rows.h
# A hidden sheet gives every row, not only its first.
s/if (folha_oculta \&\& r == resposta_linha::continua)/if (false \&\& r == resposta_linha::continua)/
