# file: src/register/client_file.cpp
# The save trusts a register whose size and modification time are the load's,
# though its change time says someone changed it (and set the time back).
s/^\( *\)mesmo_instante(st\.st_ctim, carga\.mudanca)) {$/\1true) {/
