#!/bin/sh
# Every manual page renders without a single warning, in UTF-8, holds its
# sections, is titled after its file and fits an 80-column terminal.
# Usage: manual_test.sh PAGE_OR_DIRECTORY...  (a directory: every *.1 in it)
set -eu
paginas=
for argumento in "$@"; do
    if [ -d "$argumento" ]; then
        for pagina in "$argumento"/*.1; do
            paginas="$paginas $pagina"
        done
    else
        paginas="$paginas $argumento"
    fi
done
if [ -z "$paginas" ]; then
    echo "FAIL: no manual page given"
    exit 1
fi
for pagina in $paginas; do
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
    nome=$(basename "$pagina" .1)
    titulo=$(printf '%s' "$nome" | tr 'a-z' 'A-Z')
    if ! grep -q "^\.TH $titulo 1 " "$pagina"; then
        echo "FAIL: $pagina is not titled $titulo(1)"
        exit 1
    fi
    texto=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$pagina")
    for secao in NOME SINOPSE 'DESCRIÇÃO' ARQUIVOS 'STATUS DE SAÍDA' SINAIS NOTAS; do
        if ! printf '%s\n' "$texto" | grep -q "^$secao\$"; then
            echo "FAIL: section $secao missing in $pagina"
            exit 1
        fi
    done
    # Lines the width of an 80-column terminal, with nothing cut.
    largura=$(printf '%s\n' "$texto" | LC_ALL=C.UTF-8 wc -L)
    if [ "$largura" -gt 80 ]; then
        echo "FAIL: a line of $pagina is $largura columns wide"
        exit 1
    fi
    echo "$pagina OK"
done
