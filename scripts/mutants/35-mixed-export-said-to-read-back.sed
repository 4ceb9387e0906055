# file: tools/exporta_clientes.cpp
# The export of a register mixing UTF-8 with other bytes names an option as if it read the file back.
s/tem_utf8_ = tem_utf8_ || conteudo == conteudo_utf8::multibyte;/tem_utf8_ = tem_utf8_ || false;/
