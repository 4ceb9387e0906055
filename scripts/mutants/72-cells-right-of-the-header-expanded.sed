# file: tools/workbook/ods_sheets.cpp
# Repeated cells right of the header's last column are read and expanded.
s/std::min<std::uint64_t>(fim, limite_colunas)/fim/
s/if (coberta || coluna >= limite_colunas)/if (coberta)/
