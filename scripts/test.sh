#!/usr/bin/env bash
# Installs what is missing, builds everything twice (normal and with ASan + UBSan) and runs every test in both.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}" "${ZT_TEST_PACKAGES[@]}"
zt_ensure_ccache

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
jobs=$ZT_JOBS

zt_build "$ZT_ROOT/build/test" RelWithDebInfo
ctest --test-dir "$ZT_ROOT/build/test" --output-on-failure -j "$jobs"

zt_build "$ZT_ROOT/build/sanitize" Debug -DZT_SANITIZE=ON
ctest --test-dir "$ZT_ROOT/build/sanitize" --output-on-failure -j "$jobs"
