# file: tools/import/field_rules.cpp
# A name holding U+FFFE or U+FFFF is taken.
s/^    if (tem_nao_caractere(nome)) {$/    if (false) {/
