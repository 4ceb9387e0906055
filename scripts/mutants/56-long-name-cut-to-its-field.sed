# file: tools/import/field_rules.cpp
# A name longer than its field cut to 29 bytes instead of refused.
s/if (!copia_campo(nome, registro\.nome)) {/if (!copia_campo(nome.substr(0, max_nome), registro.nome)) {/
