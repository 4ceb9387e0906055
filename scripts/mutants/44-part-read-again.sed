# file: tools/workbook/memory_zip.cpp
# A part is read again for every sheet that points at it.
s/if (!zip\.lidas\.insert(em_minusculas(nome))\.second) {/if (false) {/
