#!/bin/sh
# `cmake --install` puts the programs and their manual pages under the prefix.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for installed in bin/cad_client bin/exporta_clientes bin/importa_clientes \
    bin/verifica_clientes bin/busca_clientes \
    share/man/man1/cad_client.1 share/man/man1/exporta_clientes.1 \
    share/man/man1/importa_clientes.1 share/man/man1/verifica_clientes.1 \
    share/man/man1/busca_clientes.1; do
    if [ ! -f "$prefix/$installed" ]; then
        echo "FAIL: $installed not installed"
        find "$prefix"
        exit 1
    fi
done
[ -x "$prefix/bin/cad_client" ]
for command in exporta_clientes importa_clientes verifica_clientes busca_clientes; do
    "$prefix/bin/$command" --help >/dev/null
done
echo "install tree OK"
