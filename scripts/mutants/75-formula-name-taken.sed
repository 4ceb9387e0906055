# file: tools/import/cell_origin.cpp
# A formula's result is taken for a name.
s/if ((c == col_nome || c == col_cpf) \&\& resultado_guardado(v)) {/if (c == col_cpf \&\& resultado_guardado(v)) {/
