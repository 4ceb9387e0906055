#!/bin/sh
# Every manual page renders without a single warning, in UTF-8, holds its
# sections, is titled after its file and fits an 80-column terminal.
# Usage: manual_test.sh PAGE_OR_DIRECTORY...  (a directory: every *.1 in it)
set -eu
pages=
for argument in "$@"; do
    if [ -d "$argument" ]; then
        for page in "$argument"/*.1; do
            pages="$pages $page"
        done
    else
        pages="$pages $argument"
    fi
done
if [ -z "$pages" ]; then
    echo "FAIL: no manual page given"
    exit 1
fi
for page in $pages; do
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
    name=$(basename "$page" .1)
    title=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
    if ! grep -q "^\.TH $title 1 " "$page"; then
        echo "FAIL: $page is not titled $title(1)"
        exit 1
    fi
    rendered=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou "$page")
    for section in NOME SINOPSE 'DESCRIÇÃO' ARQUIVOS 'STATUS DE SAÍDA' SINAIS NOTAS; do
        if ! printf '%s\n' "$rendered" | grep -q "^$section\$"; then
            echo "FAIL: section $section missing in $page"
            exit 1
        fi
    done
    # Lines the width of an 80-column terminal, with nothing cut.
    width=$(printf '%s\n' "$rendered" | LC_ALL=C.UTF-8 wc -L)
    if [ "$width" -gt 80 ]; then
        echo "FAIL: a line of $page is $width columns wide"
        exit 1
    fi
    echo "$page OK"
done
