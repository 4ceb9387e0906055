# file: src/base/utf8.cpp
# A stored control character reaches the terminal as it stands.
s/if (peca.tipo == tipo_de_peca::controle || /if (/
