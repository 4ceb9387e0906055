# file: tools/import/update.cpp
# The register's change since the export is not looked at: a field the sheet
# and the register both changed takes the sheet's value, and an old sheet
# undoes the later change instead of being refused as a conflict.
s/if (mesmo_guardado(c, cliente, \*l.base)) {/if (true) {/
