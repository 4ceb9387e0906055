#!/usr/bin/env bash
# Every C++ source and header is formatted as .clang-format says; prints the
# places that differ and fails. To fix: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/../.."

dirs=()
for d in src tests tools bench fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
mapfile -t files < <(find "${dirs[@]}" -type f \
  \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) | sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no sources found" >&2
  exit 1
fi
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files OK"
