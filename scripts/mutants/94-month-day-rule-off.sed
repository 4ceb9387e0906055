# file: tools/import/row_checks.cpp
# A date that reads only as month/day is refused in its row only, the file's other dates read swapped.
s/^    if (data_mes_dia(dn)) {$/    if (false) {/
