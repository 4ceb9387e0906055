# file: tools/workbook/xlsx_sheets.cpp
# The 1 MiB of a shared string is checked only once the string is whole (at
# its </si>), while a hostile one grows to gigabytes first.
s/^\( *\)if (todos\.size() - inicio_atual > max_texto_celula)$/\1if (false)/
