#!/usr/bin/env bash
# Builds cad_client and passes every test: first the Debian packages that are
# missing are installed (scripts/install-deps.sh; as root), then the unit and
# end-to-end tests run in an optimized build with debug information
# (RelWithDebInfo, -O2), then each check in scripts/checks/
# in name order (sanitizer build, fuzzing, static checks...). Exits non-zero
# on the first failure, and prints what each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh
# Every package is there now: a test that needs LibreOffice or openpyxl and
# does not find it fails instead of skipping.
export CAD_CLIENT_EXIGE_PLANILHAS=1

timings=()
step_start=$SECONDS
step_done() {
  timings+=("$(printf '%5d s  %s' $((SECONDS - step_start)) "$1")")
  step_start=$SECONDS
}

# The tests and the benchmarks are asked for explicitly: a `build` directory
# configured earlier without them would otherwise keep that choice.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCAD_CLIENT_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
step_done "release build and ctest"

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
  step_done "$check"
done
echo "Time per step on $jobs cores:"
printf '%s\n' "${timings[@]}"
echo "All tests and checks passed."
