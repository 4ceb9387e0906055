#!/usr/bin/env bash
# Proves the benchmarks still build and run: each benchmark program for a
# moment on small inputs, and the scaling, exchange and checker-and-search
# scripts at a small size with nothing written. The figures printed here mean nothing (see BENCHMARKS.md
# and bench/scaling.py for the real run). Skipped when the build has no
# benchmarks (switched off, or Google Benchmark not found).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! grep -q '^CAD_CLIENT_BENCHMARKS:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "benchmarks not configured (CAD_CLIENT_BENCHMARKS is off): skipped"
  exit 0
fi
if ! grep -q '^benchmark_DIR:PATH=/' "$build/CMakeCache.txt"; then
  echo "benchmarks not built (Google Benchmark missing): skipped"
  exit 0
fi
cmake --build "$build" -j "$jobs" --target cad_client bench_client_list bench_client_file \
  carga_por_insercao mede_pico gera_cadastro fases_carga programa_direto \
  exporta_clientes importa_clientes verifica_clientes busca_clientes

"$build/bench/bench_client_list" --benchmark_min_time=0.01 --benchmark_filter='stricmp|/1000/'
"$build/bench/bench_client_file" --benchmark_min_time=0.01 \
  --benchmark_filter='imagem|arquivo/1000$|grava_clientes_arquivo/10000$'
python3 bench/scaling.py --build "$build" --sizes 10000 --insertion-sizes 2000 --repeat 1 \
  --phase-sizes 10000 --dialogue-sizes 10000 --no-write --no-microbench
python3 bench/check_search.py --build "$build" --records 1000 --cpu -1
python3 bench/compara_direto.py --build "$build" --records 1000 --repeat 1
# Its status 1 says a ratio missed its target: at this size it means nothing.
python3 bench/export_import.py --build "$build" --size 1000 || [ $? -eq 1 ]
# The workbook export and import, where the build has their libraries.
if cmake --build "$build" --target help | grep -w le_planilha >/dev/null; then
  cmake --build "$build" -j "$jobs" --target xlsx_floor le_planilha
  python3 bench/xlsx_export.py --build "$build" --size 1000 || [ $? -eq 1 ]
fi
