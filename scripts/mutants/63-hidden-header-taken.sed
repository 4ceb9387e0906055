# file: tools/import/import_workbook.cpp
# The importer takes a hidden sheet's header as the clients' header.
s/^        if (l.folha_oculta) {$/        if (false) {/
