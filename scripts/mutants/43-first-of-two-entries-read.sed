# file: tools/workbook/memory_zip.cpp
# Two entries of one name: the first is taken, where spreadsheet programs
# show the last.
s/if (!zip\.indice\.emplace(em_minusculas(lido), pos)\.second) {/if (!zip.indice.emplace(em_minusculas(lido), pos).second \&\& false) {/
