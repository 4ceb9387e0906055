# file: src/console/input.cpp
# The sequences editing keys send end up in the line read.
s/        if (n == 1) {$/        if (n >= 1) {/
s/acrescenta_o_que_cabe(linha, trecho\.substr(i, 1), limite, cortada);/acrescenta_o_que_cabe(linha, trecho.substr(i, n), limite, cortada);/
