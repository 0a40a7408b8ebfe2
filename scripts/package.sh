#!/usr/bin/env bash
# Installs what is missing, builds the programs (Release) and packs the product's setup program: Zt6 with its
# readme, the setup configuration, licence and pictures, appended to Setup. Prints the setup program's path.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}"
zt_ensure_ccache
zt_build "$ZT_ROOT/build/release" Release -DZT_BUILD_TESTS=OFF -- zt_product_setup

echo "$ZT_ROOT/build/release/package/Setup"
