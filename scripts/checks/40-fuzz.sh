#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its
# committed seeds in fuzz/corpus/, then the keystroke fuzzer for a bounded
# number of runs of the sanitized program. Any finding fails the check; the
# input that caused it is left in build-fuzz/.
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_KEY_RUNS  runs of the keystroke fuzzer (default 1000)
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
key_runs=${FUZZ_KEY_RUNS:-1000}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs"

for target in fuzz_imagem fuzz_carga_gravacao fuzz_memory_round_trip fuzz_valida_cpf \
  fuzz_valida_data; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  if ! (cd "$build" && "./$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="./$target-" "corpus/$target" "../fuzz/corpus/$target") >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target: finding; see $build/$target-*" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $runs executions in ${seconds} s, no finding"
done

"$build/keystroke_fuzz" "$build/cad_client_sanitizado" "$key_runs" "${FUZZ_KEY_SEED:-$RANDOM}" "$build"
