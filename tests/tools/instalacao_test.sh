#!/bin/sh
# `cmake --install` puts the programs and the manual page under the prefix.
# Usage: instalacao_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefixo=$(mktemp -d)
trap 'rm -rf "$prefixo"' EXIT
"$cmake" --install "$build" --prefix "$prefixo" >/dev/null
for arquivo in bin/cad_client bin/exporta_clientes share/man/man1/cad_client.1 \
    bin/verifica_clientes bin/busca_clientes \
    share/man/man1/verifica_clientes.1 share/man/man1/busca_clientes.1 \
    bin/importa_clientes share/man/man1/exporta_clientes.1 share/man/man1/importa_clientes.1; do
    if [ ! -f "$prefixo/$arquivo" ]; then
        echo "FAIL: $arquivo not installed"
        find "$prefixo"
        exit 1
    fi
done
[ -x "$prefixo/bin/cad_client" ] && [ -x "$prefixo/bin/exporta_clientes" ]
"$prefixo/bin/exporta_clientes" --help >/dev/null
"$prefixo/bin/importa_clientes" --help >/dev/null
"$prefixo/bin/verifica_clientes" --help >/dev/null
"$prefixo/bin/busca_clientes" --help >/dev/null
echo "install tree OK"
