#!/usr/bin/env bash
# Builds cad_client and passes every test: first the Debian packages that are
# missing are installed (scripts/install-deps.sh; as root), then the unit and
# end-to-end tests run in an optimized build with debug information
# (RelWithDebInfo, -O2), then each check in scripts/checks/
# in name order (sanitizer build, fuzzing, static checks...). Exits non-zero
# on the first failure, naming the step that failed, and prints what each
# step took (on a failure, each step so far), so that a failure is not lost
# in the output of the package installation and the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

timings=()
step_start=$SECONDS
step="installing the Debian packages (scripts/install-deps.sh)"
step_done() {
  timings+=("$(printf '%5d s  %s' $((SECONDS - step_start)) "$1")")
  step_start=$SECONDS
}
print_timings() {
  echo "Time per step on $jobs cores:"
  printf '%s\n' "${timings[@]}"
}
on_exit() {
  local status=$?
  [ "$status" -eq 0 ] && return
  timings+=("$(printf '%5d s  %s (failed)' $((SECONDS - step_start)) "$step")")
  echo "test.sh: FAILED (status $status) at step: $step"
  print_timings
}
trap on_exit EXIT

bash scripts/install-deps.sh
step_done "$step"
# Every package is there now: a test that needs LibreOffice or openpyxl and
# does not find it fails instead of skipping.
export CAD_CLIENT_EXIGE_PLANILHAS=1

# The tests and the benchmarks are asked for explicitly: a `build` directory
# configured earlier without them would otherwise keep that choice.
step="release build and ctest"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCAD_CLIENT_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
step_done "$step"

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  step=$check
  bash "$check"
  step_done "$check"
done
print_timings
echo "All tests and checks passed."
