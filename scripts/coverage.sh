#!/usr/bin/env bash
# Line and branch coverage of src/ and tools/ under the whole test suite: a
# build with --coverage in its own directory (build-coverage, or $1), every
# ctest test, then a gcovr summary per file. Run by hand: not part of
# scripts/test.sh. The counters are written by every process the tests start,
# the ones running as the user nobody included.
#
#   scripts/coverage.sh [BUILD_DIR]     (JOBS=N, default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-coverage}
jobs=${JOBS:-8}

# The unit tests' child processes end by _exit, which writes no counts: they
# call __gcov_dump first, a weak symbol that only --undefined links in.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DCAD_CLIENT_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="--coverage -O0" -DCMAKE_EXE_LINKER_FLAGS="--coverage -Wl,--undefined=__gcov_dump" \
  -DCMAKE_MODULE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$dir" -j "$jobs"
# Counts start from zero. The counter files are made under umask 0, so that a
# run as nobody may add to one that a run as root made first.
find "$dir" -name '*.gcda' -delete
chmod -R a+rwX "$dir"
umask 0
# A failing test still leaves its counts: the summary is printed either way.
# One test at a time: runs of many tests at once that add to the same counter
# files at exit were seen to damage them ("Merge mismatch"). The SIGKILL
# trials are left out: a kill that lands while a run writes its counters at
# exit would damage them too. Two more fail only because of the counting:
# the allocation shim's refusals reach the coverage runtime's own
# allocations at exit (StorageFailure, left out), and the runtime's
# complaint that it cannot write its counts under the importer's size-limit
# case reaches that test's stderr (run, its counts kept, its verdict not).
status=0
ctest --test-dir "$dir" --output-on-failure \
  -E 'SigkillAtRandomMoments|StorageFailure\.|tools\.importa_clientes' || status=$?
ctest --test-dir "$dir" -R 'tools\.importa_clientes' >/dev/null 2>&1 || true
# Branches the compiler adds for exceptions are not the program's own.
gcovr --root . --object-directory "$dir" --filter 'src/' --filter 'tools/' \
  --exclude-throw-branches --exclude-unreachable-branches --branches --txt "$dir/coverage-branches.txt"
gcovr --root . --object-directory "$dir" --filter 'src/' --filter 'tools/' \
  --exclude-throw-branches --exclude-unreachable-branches --txt "$dir/coverage-lines.txt"
echo "== lines"
cat "$dir/coverage-lines.txt"
echo "== branches"
cat "$dir/coverage-branches.txt"
exit "$status"
