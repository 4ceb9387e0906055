#!/usr/bin/env bash
# Runs every libFuzzer target to at least FUZZ_RUNS executions (default
# 10,000,000), several processes at once on at most six cores, from the
# committed seeds in fuzz/corpus/; not part of the CI, which runs each target
# for a minute (scripts/checks/40-fuzz.sh). A slow target is split into
# shards, each its own process with its own random seed, sharing the target's
# working corpus; its count is the sum over its shards. Any finding fails the
# run; the input that caused it is left in build-fuzz/.
#   FUZZ_RUNS  executions per target (default 10000000)
#   FUZZ_JOBS  processes at once (default 6, at most 6)
#   FUZZ_CORES the cores they run on, as taskset takes them (default: all)
#   FUZZ_TARGETS the targets to run, blank-separated (default: every one)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-6}
((jobs > 6)) && jobs=6
cores=${FUZZ_CORES:-0-$(($(nproc --all) - 1))}

# Shards of the slow targets: the file-based round trip makes about 4,000
# executions a second, the workbook reader about 7,000, the CSV reader about
# 12,000, the validators about 400,000; any other target, one.
declare -A shards_of=([fuzz_carga_gravacao]=6 [fuzz_memory_round_trip]=2 [fuzz_pasta_de_trabalho]=4
  [fuzz_leitor_csv]=2)

taskset -c "$cores" cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$(bash scripts/install-deps.sh --clang)" >/dev/null
taskset -c "$cores" cmake --build "$build" -j "$jobs" >/dev/null
# Every libFuzzer target fuzz/CMakeLists.txt builds.
targets=()
while read -r target; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then
    continue
  fi
  targets+=("$target ${shards_of[$target]:-1}")
done < <(find "$build" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)

logs="$build/long"
rm -rf "$logs"
mkdir -p "$logs"
# The workbook reader's hostile seeds are made, not committed, as the CI's
# run makes them (scripts/checks/40-fuzz.sh).
python3 fuzz/make_workbook_seeds.py "$build/seeds/fuzz_pasta_de_trabalho"
shard_list=()
for entry in "${targets[@]}"; do
  read -r target shards <<<"$entry"
  mkdir -p "$build/corpus/$target"
  for ((i = 1; i <= shards; i++)); do
    shard_list+=("$target $i $(((runs + shards - 1) / shards))")
  done
done

run_shard() {
  local target=$1 shard=$2 shard_runs=$3
  cd "$build"
  local seeds=()
  [ -d "seeds/$target" ] && seeds=("seeds/$target")
  ./"$target" -runs="$shard_runs" -seed="$((RANDOM * 32768 + RANDOM + shard))" \
    -print_final_stats=1 -artifact_prefix="./$target-" \
    "corpus/$target" "../fuzz/corpus/$target" "${seeds[@]}" >"long/$target.$shard.log" 2>&1 ||
    { echo "$target shard $shard: finding; see $build/$target-* and $logs/$target.$shard.log" >&2
      return 1; }
}
export -f run_shard
export build logs

start=$(date +%s)
status=0
printf '%s\n' "${shard_list[@]}" |
  taskset -c "$cores" xargs -P "$jobs" -L 1 bash -c 'run_shard "$@"' _ || status=1
elapsed=$(($(date +%s) - start))

for entry in "${targets[@]}"; do
  read -r target shards <<<"$entry"
  total=0
  for log in "$logs/$target".*.log; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    total=$((total + ${n:-0}))
  done
  echo "$target: $total executions in $shards process(es)"
done
echo "all targets: ${elapsed} s on up to $jobs cores"
exit "$status"
