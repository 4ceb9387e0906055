#!/bin/sh
# The manual page renders without a single warning, in UTF-8, and holds its
# sections. Usage: manual_test.sh PAGE
set -eu
pagina=$1
avisos=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$pagina" 2>&1)
if [ -n "$avisos" ]; then
    printf '%s\n' "$avisos"
    echo "FAIL: groff warnings in $pagina"
    exit 1
fi
if command -v man >/dev/null 2>&1; then
    avisos=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$pagina" 2>&1 >/dev/null)
    if [ -n "$avisos" ]; then
        printf '%s\n' "$avisos"
        echo "FAIL: man -l warnings in $pagina"
        exit 1
    fi
fi
texto=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$pagina")
for secao in NOME SINOPSE 'DESCRIÇÃO' ARQUIVOS 'STATUS DE SAÍDA' SINAIS NOTAS; do
    if ! printf '%s\n' "$texto" | grep -q "^$secao\$"; then
        echo "FAIL: section $secao missing"
        exit 1
    fi
done
# Lines the width of an 80-column terminal, with nothing cut.
largura=$(printf '%s\n' "$texto" | LC_ALL=C.UTF-8 wc -L)
if [ "$largura" -gt 80 ]; then
    echo "FAIL: a line is $largura columns wide"
    exit 1
fi
echo "manual page OK"
