# file: tools/workbook/xlsx_sheets.cpp
# Row 1,048,576, the last a sheet holds, is refused.
s/^        if (n > max_linhas)$/        if (n >= max_linhas)/
