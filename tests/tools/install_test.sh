#!/bin/sh
# `cmake --install` puts the programs and their manual pages under the prefix.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for command in cad_client exporta_clientes importa_clientes verifica_clientes busca_clientes; do
    for installed in "bin/$command" "share/man/man1/$command.1"; do
        if [ ! -f "$prefix/$installed" ]; then
            echo "FAIL: $installed not installed"
            find "$prefix"
            exit 1
        fi
    done
    [ -x "$prefix/bin/$command" ]
    # cad_client has no options: it would wait for the operator.
    if [ "$command" != cad_client ]; then
        "$prefix/bin/$command" --help >/dev/null
    fi
done
echo "install tree OK"
