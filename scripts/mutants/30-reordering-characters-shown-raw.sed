# file: src/base/utf8.cpp
# A stored U+202E (or another character that reorders or hides text) reaches the terminal as it stands.
s/ || peca.tipo == tipo_de_peca::formato ||$/ ||/
