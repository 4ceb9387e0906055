# file: tools/import/field_rules.cpp
# A CPF longer than its field cut to 14 characters instead of refused: a
# changed CPF of 15 whose first 14 are a valid CPF is taken.
s/if (!copia_campo(cpf, registro\.CPF) ||/if (!copia_campo(cpf.substr(0, sizeof registro.CPF - 1), registro.CPF) ||/
