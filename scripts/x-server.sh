#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb), as the user-interface tests need a real display:
#   x-server.sh [--screen WxHxD] [--dpi N] [--window-manager] -- command [arguments...]
# --screen gives the screen's size and colour depth (1920x1440x24 without it); --dpi N makes the screen N dots per
# inch and tells the desktop's programs so (the "Xft.dpi" resource, from which Qt takes its scaling);
# --window-manager runs a small window manager (openbox) on it. The server and the window manager are ended by their
# process ids when the command ends, and waited for: a server still ending would take the display's socket with it
# from under the next one given its number. The command's exit status is the script's.
set -euo pipefail

screen=1920x1440x24
dpi=96
window_manager=0
while [ $# -gt 0 ]; do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --window-manager) window_manager=1; shift ;;
    --) shift; break ;;
    *) echo "x-server.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "x-server.sh: no command" >&2; exit 2; }

work=$(mktemp -d)
server=
manager=
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# The server picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$dpi" -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "x-server.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"

if [ "$window_manager" -eq 1 ]; then
  openbox --sm-disable >"$work/manager.log" 2>&1 &
  manager=$!
  # A window manager announces itself on the root window once it manages the screen, before it has read its
  # configuration; openbox names its theme there once it has (and then takes over the windows already there).
  for _ in $(seq 300); do
    xprop -root _OB_THEME 2>/dev/null | grep -q '"' && break
    sleep 0.1
  done
fi

status=0
"$@" || status=$?
exit "$status"
