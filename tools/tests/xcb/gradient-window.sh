#!/usr/bin/env bash
# Zt6 on a real X server shows the Gradient window: a parameter file's first entry opens in a fractal window,
# Shift+F4 there shows the Gradient window over that document, whose caption names the document and its layer.
# With ZT_SCREENSHOT_FOLDER set, the screen with both windows stays there as zt6-gradient-window.png.
# Usage: gradient-window.sh <Zt6> <parameter file>   (DISPLAY must name a running X server)
set -u
program=$1
parameters=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../../shell/tests/xcb/zt6-session.sh"

"$program" "$parameters" &
pid=$!
window=$(open_browsed_entry '^Default( |$)') || exit 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
xdotool key --window "$window" shift+F4
gradient=$(wait_window '^Gradient - Default') || exit 1
wait_settled "$gradient" || exit 1
import -window root "$shots/zt6-gradient-window.png" || { echo "no screenshot"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null
pid=
echo "the Gradient window shows the document's gradient"
