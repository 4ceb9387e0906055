# file: tools/xlsx/xlsx_export.cpp
# The workbook's columns as wide as they were before they were sized for
# their widest values: the largest code cut, the largest incomes ###, the
# date's header under its filter button.
s/constexpr double larguras\[total_colunas\] = {13, 34, 17, 22, 24};/constexpr double larguras[total_colunas] = {10, 34, 17, 16, 20};/
