#!/usr/bin/env bash
# Builds everything (program, tools, tests, benchmarks) with every warning an
# error, in build-werror, through the "werror" preset. The preset builds in
# Release (-O3), as the README's own build does: some of GCC's warnings
# (-Wrestrict among them) come only from what -O3 inlines.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset werror >/dev/null
cmake --build --preset werror -j "$jobs"
echo "werror: build OK"
