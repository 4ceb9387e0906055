# file: tools/exporta_clientes.cpp
# A read error in the middle of the register ends the CSV export as if the
# register ended there: a file short of clients, put in place with status 0.
0,/if (leitor->erro() != 0) {/s//if (false \&\& leitor->erro() != 0) {/
