# file: src/disk/safe_rewrite.cpp
# The rename is never made durable by a sync of the directory.
s/return sincroniza_diretorio(diretorio_de(s\.alvo), erro) || falha(s, erro);/return true;/
