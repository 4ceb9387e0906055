# file: tools/workbook/xlsx_parts.cpp
# A sheet the workbook marks hidden or very hidden is taken as visible.
s/const bool oculta = estado \&\& (/const bool oculta = false \&\& estado \&\& (/
