# file: tools/importa_clientes.cpp
# --atualizar where there is no register makes one of the sheet's rows.
s/^    if (a\.atualizar && !c\.existia) {$/    if (false) {/
