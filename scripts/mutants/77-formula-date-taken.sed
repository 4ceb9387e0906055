# file: tools/import/cell_origin.cpp
# A formula's result is taken for a date of birth.
s/if (c == col_dn \&\& resultado_guardado(v)) {/if (false) {/
