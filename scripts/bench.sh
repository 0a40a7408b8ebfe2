#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) and runs them. Extra arguments go to every benchmark
# binary, e.g. --benchmark_filter=Crc.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}" "${ZT_BENCH_PACKAGES[@]}"
zt_ensure_ccache
zt_build "$ZT_ROOT/build/bench" Release -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCH=ON

for bench in "$ZT_ROOT"/build/bench/bench/zt_bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
