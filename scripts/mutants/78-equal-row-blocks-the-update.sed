# file: tools/import/row_checks.cpp
# Under --atualizar a row equal to its client is refused for its cells' origin.
s/if (!recusada || (ponte_ \&\& ponte_->igual_ao_cliente(\*celula\[col_codigo\], valor))) {/if (!recusada) {/
