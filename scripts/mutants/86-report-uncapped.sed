# file: tools/import/import_report.h
# Every line of the report is printed, whatever its kind's count.
s/^inline constexpr std::size_t linhas_por_tipo = 20;$/inline constexpr std::size_t linhas_por_tipo = 100000000;/
