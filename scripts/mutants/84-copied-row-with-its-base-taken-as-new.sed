# file: tools/import/update.cpp
# A row whose code cell no longer matches its base's code is not refused: a
# row copied to add a client, its base left in place, goes in as new.
s/if (l.base != nullptr \&\& l.base->codigo != l.codigo) {/if (false) {/
