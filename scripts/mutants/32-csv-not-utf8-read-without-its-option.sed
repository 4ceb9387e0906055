# file: tools/import/import_csv.cpp
# A CSV that is not UTF-8 is taken without --codificacao, its bytes as they stand.
s/    if (utf8_valido(bruto)) {/    if (true) {/
