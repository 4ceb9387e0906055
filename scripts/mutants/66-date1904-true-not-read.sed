# file: tools/workbook/xlsx_parts.cpp
# date1904="true", as LibreOffice writes it, is not read as true.
s/ || std::strcmp(v, "true") == 0//
