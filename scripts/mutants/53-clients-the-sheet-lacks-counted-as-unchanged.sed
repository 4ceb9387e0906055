# file: tools/import/update.h
# The register's clients the sheet does not hold (a row deleted in it)
# counted among the unchanged ones, as well as named.
s/return no_cadastro_ - alteracoes_\.size() - quantos_fora_;/return no_cadastro_ - alteracoes_.size();/
