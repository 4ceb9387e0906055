# file: tools/importa_clientes.cpp
# Under --atualizar a row equal to its client is refused for its cells' origin.
s/if (!recusada || (at_ != nullptr \&\& igual_ao_cliente(\*celula\[col_codigo\], v))) {/if (!recusada) {/
