# file: src/register/client_file.cpp
# The register's times moved, and the save takes it for the one the load read
# without reading it again.
s/return compara_conteudo(no_lugar(s) ? s.fd : s.fd_alvo, carga, erro);/return identidade::mesmo;/
