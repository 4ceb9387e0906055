#!/usr/bin/env bash
# Builds the libFuzzer targets with the clang install-deps.sh pins (with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a
# bounded time from its committed seeds in fuzz/corpus/ (and, for the
# workbook reader, the seeds fuzz/make_workbook_seeds.py makes), then the
# keystroke fuzzer for a bounded number of runs of the sanitized program. Any finding
# fails the check; the input that caused it is left in build-fuzz/.
#
# Each target gets its full time whatever the machine: they run side by side,
# as many at once as there are cores, and the keystroke runs are shared out
# among the cores.
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_KEY_RUNS  runs of the keystroke fuzzer (default 1000)
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
key_runs=${FUZZ_KEY_RUNS:-1000}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$(bash scripts/install-deps.sh --clang)" >/dev/null
cmake --build "$build" -j "$jobs"
# Every libFuzzer target fuzz/CMakeLists.txt builds, none left out by a list
# kept here too.
mapfile -t targets < <(find "$build" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz target built" >&2; exit 1; }

# Seeds made on each run rather than committed: small versions of the
# hostile workbooks.
rm -rf "$build/seeds"
python3 fuzz/make_workbook_seeds.py "$build/seeds/fuzz_pasta_de_trabalho"

fuzz_target() {
  local target=$1
  local seeds=()
  [ -d "$build/seeds/$target" ] && seeds=("seeds/$target")
  mkdir -p "$build/corpus/$target"
  (cd "$build" && "./$target" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="./$target-" "corpus/$target" "../fuzz/corpus/$target" "${seeds[@]}") \
    >"$build/$target.log" 2>&1
}

# Up to $jobs targets at a time; the statuses are collected in order.
pids=()
failed=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  fuzz_target "$target" &
  pids+=("$!")
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log"
    echo "$target: finding; see $build/$target-*" >&2
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  echo "$target: $runs executions in ${seconds} s, no finding"
done
[ "${#failed[@]}" -eq 0 ] || exit 1

# The keystroke runs in $jobs shards, each with a seed of its own.
seed=${FUZZ_KEY_SEED:-$RANDOM}
shards=$((jobs < key_runs ? jobs : key_runs))
pids=()
for ((i = 0; i < shards; i++)); do
  runs=$((key_runs / shards + (i < key_runs % shards ? 1 : 0)))
  "$build/keystroke_fuzz" "$build/cad_client_sanitizado" "$runs" $((seed + i)) "$build" &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit "$status"
