#!/usr/bin/env bash
# Builds cad_client and passes every test: the unit and end-to-end tests in a
# release build, then each check in scripts/checks/ in name order (sanitizer
# build, fuzzing, static checks...). Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
done
echo "All tests and checks passed."
