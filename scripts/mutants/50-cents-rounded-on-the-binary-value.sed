# file: tools/import/update.cpp
# The income compared with the stored one rounded to cents on its binary
# value (0.125 to 0.12, ties to even): the 0,13 a sheet shows for it is taken
# as a change, and 0,12 typed over it as none.
s/em_centavos_como_na_planilha(guardada)}) {/arredondada(guardada, std::chars_format::fixed, 2)}) {/
