#!/usr/bin/env bash
# Every unit, end-to-end and fault test again, on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer: any memory error, leak or
# undefined behaviour in the program or the tests fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=build-asan

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCAD_CLIENT_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
# halt_on_error: the first report fails the test that caused it.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
