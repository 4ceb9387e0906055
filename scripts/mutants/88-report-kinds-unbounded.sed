# file: tools/import/import_report.cpp
# Every kind a file makes up is told apart.
s/^    if (por_chave_.size() >= maximo_de_tipos) {$/    if (false) {/
