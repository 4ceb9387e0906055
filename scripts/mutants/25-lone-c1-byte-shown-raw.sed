# file: src/base/utf8.cpp
# A byte 0x80-0x9F outside a UTF-8 character reaches the terminal (a C1 control there).
s/(peca.tipo == tipo_de_peca::invalido \&\& c >= 0x80 \&\& c < 0xA0)) {/false) {/
