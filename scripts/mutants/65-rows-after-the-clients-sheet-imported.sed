# file: tools/import/import_workbook.cpp
# Once the clients' sheet is found, the rows of the sheets after it are
# taken as its own.
s/if (!folha_vista_ || l.folha != folha_atual_) {/if (!folha_vista_ || (!achou_ \&\& l.folha != folha_atual_)) {/
s/if (!achou_ || l.folha != folha_dos_clientes_ || outras_com_cabecalho_) {/if (!achou_ || outras_com_cabecalho_) {/
