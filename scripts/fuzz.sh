#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs one of them over
# a scratch copy of its committed corpus.
#   bash scripts/fuzz.sh <target> <corpus-folder> [seconds] [libFuzzer options...]
# e.g. bash scripts/fuzz.sh zt_formula_fuzz_entries formula/fuzz/corpus 600
# New inputs are collected in build/fuzz/corpus-<target>; crashes are written to the current folder.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

target=${1:?target name}
corpus=${2:?corpus folder}
seconds=${3:-300}
shift $(( $# < 3 ? $# : 3 ))

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}" "${ZT_FUZZ_PACKAGES[@]}"
CC=clang CXX=clang++ cmake -S "$ZT_ROOT" -B "$ZT_ROOT/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZT_FUZZ=ON -DZT_BUILD_TESTS=OFF >/dev/null
cmake --build "$ZT_ROOT/build/fuzz" -j "$ZT_JOBS" --target "$target"

binary=$(find "$ZT_ROOT/build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$binary" ] || { echo "No fuzz target $target"; exit 1; }
work="$ZT_ROOT/build/fuzz/corpus-$target"
mkdir -p "$work"
cp -n "$ZT_ROOT/$corpus"/* "$work"/
echo "Fuzzing $target for $seconds s"
"$binary" -max_total_time="$seconds" -print_final_stats=1 "$@" "$work"
