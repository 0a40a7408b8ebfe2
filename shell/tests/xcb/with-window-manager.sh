#!/usr/bin/env bash
# Runs the command with a window manager (openbox, with the minimal configuration beside this script) on the X
# server that DISPLAY names, and ends the window manager afterwards; the command's exit code is the script's.
openbox --config-file "$(dirname "${BASH_SOURCE[0]}")/openbox-rc.xml" >/dev/null 2>&1 &
wm=$!
# openbox takes the screen over before the first window comes.
deadline=$((SECONDS + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  [ $SECONDS -lt $deadline ] || break
  sleep 0.1
done
"$@"
code=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$code"
