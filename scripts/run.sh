#!/usr/bin/env bash
# Installs what is missing, builds the programs (Release) and starts the main program with the given arguments.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}"
zt_ensure_ccache
zt_build "$ZT_ROOT/build/release" Release -DZT_BUILD_TESTS=OFF

exec "$ZT_ROOT/build/release/shell/Zt6" "$@"
