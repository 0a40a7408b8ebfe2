# Shared helpers of the build scripts. Sourced, not run.
set -euo pipefail

ZT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Parallel jobs of builds and test runs; ZT_JOBS lowers it where several builds share one machine.
ZT_JOBS=${ZT_JOBS:-$(nproc)}
# shellcheck source=packages.sh
source "$ZT_ROOT/scripts/packages.sh"

# Installs the named Debian packages that are not installed yet (needs root, as on a fresh machine).
zt_ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Another build on the machine may be installing at the same moment: wait for its lock instead of failing.
  local wait=(-o DPkg::Lock::Timeout=900)
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y --no-install-recommends "${missing[@]}"
}

# Installs ccache too when the machine can have it; the build uses it when present. Paths below the source tree
# count relative to the build folder, so clones in other places share the cache.
zt_ensure_ccache() {
  dpkg -s ccache >/dev/null 2>&1 || zt_ensure_packages ccache || true
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ZT_ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The precompiled headers' files differ from build to build in their time stamps and definitions only.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
}

# zt_build <build-dir> <build-type> [cmake options...] [-- targets...]
# With ZT_KEEP_GOING=1 a failed compile does not stop the others: everything that can be built is.
zt_build() {
  local dir=$1 type=$2
  shift 2
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S "$ZT_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${options[@]}" >/dev/null
  local start=$SECONDS shell=$BASHPID cpu_start
  cpu_start=$(zt_children_cpu "$shell")
  local keep_going=()
  [ "${ZT_KEEP_GOING:-0}" = 1 ] && keep_going=(-- -k 0)
  cmake --build "$dir" -j "$ZT_JOBS" "${targets[@]}" "${keep_going[@]}"
  echo "Build of $dir took $((SECONDS - start)) s ($(($(zt_children_cpu "$shell") - cpu_start)) CPU-s)"
}

# zt_children_cpu <shell process>: the processor seconds (user and system) that the finished child processes of that
# shell used so far.
zt_children_cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d\n", ($14 + $15) / tick }' "/proc/$1/stat"
}

# zt_process_tree <process>: the process ids of that process and of all its descendants (read from /proc).
zt_process_tree() {
  local -A children=()
  local stat line pid parent queue=("$1") next=0
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    pid=${line%% *}
    line=${line##*) }
    parent=${line#* }
    children[${parent%% *}]+=" $pid"
  done
  while [ "$next" -lt ${#queue[@]} ]; do
    pid=${queue[$next]}
    next=$((next + 1))
    echo "$pid"
    # shellcheck disable=SC2206
    queue+=(${children[$pid]:-})
  done
}
