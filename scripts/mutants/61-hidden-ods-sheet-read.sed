# file: tools/workbook/ods_sheets.cpp
# A table style with table:display="false" hides no sheet.
s/igual(mostra, "false")/igual(mostra, "no")/
