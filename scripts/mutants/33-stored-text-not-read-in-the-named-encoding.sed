# file: tools/import/update.cpp
# --atualizar no longer reads the stored text in the CSV's encoding: an RFC 4180 export read back changes names.
s/    return lida_em != nullptr &&$/    return false \&\&/
