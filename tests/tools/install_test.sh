#!/bin/sh
# `cmake --install` puts the programs and the manual page under the prefix.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for installed in bin/cad_client bin/exporta_clientes share/man/man1/cad_client.1; do
    if [ ! -f "$prefix/$installed" ]; then
        echo "FAIL: $installed not installed"
        find "$prefix"
        exit 1
    fi
done
[ -x "$prefix/bin/cad_client" ] && [ -x "$prefix/bin/exporta_clientes" ]
"$prefix/bin/exporta_clientes" --help >/dev/null
echo "install tree OK"
