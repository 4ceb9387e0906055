# file: tools/import/update.cpp
# A row whose base names a client the register no longer holds is a new
# client again: a client removed on request comes back from an older sheet.
0,/    if (l.base != nullptr) {/s//    if (false) {/
