#!/bin/sh
# The manual page renders without a single warning, in UTF-8, and holds its
# sections. Usage: manual_test.sh PAGE
set -eu
page=$1
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    echo "FAIL: groff warnings in $page"
    exit 1
fi
if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        printf '%s\n' "$warnings"
        echo "FAIL: man -l warnings in $page"
        exit 1
    fi
fi
rendered=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page")
for section in NOME SINOPSE 'DESCRIÇÃO' ARQUIVOS 'STATUS DE SAÍDA' SINAIS NOTAS; do
    if ! printf '%s\n' "$rendered" | grep -q "^$section\$"; then
        echo "FAIL: section $section missing"
        exit 1
    fi
done
# Lines the width of an 80-column terminal, with nothing cut.
width=$(printf '%s\n' "$rendered" | LC_ALL=C.UTF-8 wc -L)
if [ "$width" -gt 80 ]; then
    echo "FAIL: a line is $width columns wide"
    exit 1
fi
echo "manual page OK"
