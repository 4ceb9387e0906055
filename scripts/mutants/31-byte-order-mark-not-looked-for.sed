# file: src/base/utf8.h
# The word-at-a-time look misses 0xEF, so a stored U+FEFF goes to the screen as it stands.
s/bytes_abaixo(baixos_com_o_alto_no_bit_4(palavra) ^ (uns \* 0x7F), 1)/bytes_abaixo(baixos ^ (uns * 0x7F), 1)/
