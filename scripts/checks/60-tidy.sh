#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over src/ and tools/ (headers
# included through them); a single warning fails. Compile commands come from
# the "tidy" preset, in build-tidy.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset tidy >/dev/null
mapfile -t files < <(find src tools -type f -name '*.cpp' | sort)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$jobs" -n 1 clang-tidy -p build-tidy --quiet --warnings-as-errors='*' \
    >"$log" 2>&1 || status=$?
# clang-tidy prints a count of warnings even when they are all suppressed;
# what matters is a diagnostic line or a failed run.
if [ "$status" -ne 0 ] || grep -qE '(warning|error):' "$log"; then
  cat "$log"
  echo "tidy: FAILED" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files OK"
