#!/usr/bin/env bash
# The names of the tests stay the same from build to build: a parameter
# without a printer shows up in them as its raw bytes ("32-byte object
# <8B-90 ...>"), which differ with each build. Lists the tests of the build
# scripts/test.sh made (BUILD_DIR, default build) and fails on any such name.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}

listing=$(ctest --test-dir "$build" -N)
if grep -E 'object <|[0-9]+-byte object' <<<"$listing"; then
  echo "test names: a parameter is shown as its bytes; give its type a PrintTo" >&2
  exit 1
fi
echo "test names: $(grep -c 'Test *#' <<<"$listing") names, none with raw bytes"
