#!/usr/bin/env bash
# Mutation testing of the save: each scripts/mutants/*.sed breaks the save's
# protocol one way (its first line names the file it edits, the next ones say
# how), and the whole test suite must then fail. The mutations are applied, one
# at a time, to a scratch copy of the tree (the tracked and untracked files of
# this one, as they are now), built there and tested; the tree itself is never
# touched. Run by hand: not part of ctest nor of scripts/test.sh.
#
#   scripts/mutants.sh [MUTATION.sed...]     (JOBS=N, default 8; KEEP=1 keeps the copy)
#
# Prints a table: the mutation, whether the suite caught it, and the tests that
# failed. Exits 1 when a mutation was not caught, did not apply or did not
# build, or when the unchanged copy does not pass.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-8}
if [ $# -gt 0 ]; then
  mutations=("$@")
else
  mutations=(scripts/mutants/*.sed)
fi

scratch=$(mktemp -d /tmp/cad_client_mutants.XXXXXX)
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$scratch"' EXIT
fi
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$scratch"
build=$scratch/build
log=$scratch/log
mkdir -p "$log"

cmake -S "$scratch" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCAD_CLIENT_BENCHMARKS=OFF >"$log/configure" 2>&1

# The tests that failed in the last ctest run: how many, and the first three,
# shortened ("Prefix/Suite.Test/param" to "Suite/param"; the full list is in
# Testing/Temporary/LastTestsFailed.log of the scratch build).
failed_tests() {
  local list=$build/Testing/Temporary/LastTestsFailed.log
  [ -s "$list" ] || return 0
  local count
  count=$(wc -l <"$list")
  cut -d: -f2- "$list" | sed -e 's/ .*//' -e 's|^[^/.]*/\([^.]*\)\.[^/]*/\(.*\)$|\1/\2|' |
    head -3 | paste -sd' ' - | sed "s/^/$count: /" || true
}

run_suite() {
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  ctest --test-dir "$build" -j "$jobs" --timeout 120 >"$1" 2>&1
}

echo "building the unchanged copy in $scratch"
if ! cmake --build "$build" -j "$jobs" >"$log/build" 2>&1; then
  echo "the unchanged copy does not build: $log/build" >&2
  exit 1
fi
if ! run_suite "$log/baseline"; then
  echo "the unchanged copy fails: $(failed_tests)" >&2
  exit 1
fi

status=0
rows=()
for mutation in "${mutations[@]}"; do
  name=$(basename "$mutation" .sed)
  target=$(sed -n '1s/^# file: //p' "$mutation")
  file=$scratch/$target
  cp -p "$file" "$scratch/pristine"
  verdict=""
  # Every expression must change the file on its own: one that no longer
  # matches (the code moved on) would leave a weaker mutation.
  while IFS= read -r expression; do
    case $expression in '#'* | '') continue ;; esac
    if sed -e "$expression" "$scratch/pristine" | cmp -s - "$scratch/pristine"; then
      verdict="NOT APPLIED"
    fi
  done <"$mutation"
  if [ -z "$verdict" ]; then
    sed -f "$mutation" "$scratch/pristine" >"$file"
    if ! cmake --build "$build" -j "$jobs" >"$log/$name.build" 2>&1; then
      verdict="DID NOT BUILD"
    elif run_suite "$log/$name.test"; then
      verdict="NOT CAUGHT"
    else
      verdict="caught"
    fi
  fi
  caught_by=""
  [ "$verdict" = caught ] && caught_by=$(failed_tests)
  [ "$verdict" = caught ] || status=1
  rows+=("$(printf '%-40s %-14s %s' "$name" "$verdict" "$caught_by")")
  printf '%-40s %-14s %s\n' "$name" "$verdict" "$caught_by" >&2
  cp -p "$scratch/pristine" "$file"
  touch "$file"
done

# The copy, back as it was, must pass again (nothing of a mutation stayed).
cmake --build "$build" -j "$jobs" >"$log/rebuild" 2>&1
if ! run_suite "$log/after"; then
  echo "the copy fails after the mutations were undone: $(failed_tests)" >&2
  status=1
fi

echo
printf '%-40s %-14s %s\n' "mutation" "verdict" "failed tests (count: the first ones)"
printf '%s\n' "${rows[@]}"
caught=$(printf '%s\n' "${rows[@]}" | awk '$2 == "caught"' | wc -l)
echo "$caught of ${#rows[@]} mutations caught"
exit "$status"
