# file: tools/import/cell_origin.cpp
# A number cell is taken for a name.
s/if (c == col_nome \&\& v.tipo == tipo_do_valor::numero) {/if (false) {/
