# file: src/disk/safe_rewrite.cpp
# The directory the program runs in is synced, not the register's own.
s/sincroniza_diretorio(diretorio_de(s\.alvo), erro)/sincroniza_diretorio(".", erro)/
