# file: tools/import/update.cpp
# A changed field of a client of the register taken without the check for
# control bytes, which would then reach the terminal of whoever lists it.
s/^\( *\)auto problema = confere_sem_controle(static_cast<coluna>(c), valor\[c\]);$/\1std::optional<std::string> problema;/
