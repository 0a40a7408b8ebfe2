#!/usr/bin/env bash
# Zt6 on a real X server: started without documents it opens a browser window (the start-up action); Ctrl+F4 closes
# it, and with no document window left the program ends by itself with exit code 0.
# Usage: start-browser.sh <Zt6>   (DISPLAY must name a running X server)
set -u
program=$1
source "$(dirname "$0")/zt6-session.sh"

"$program" &
pid=$!
browser=$(wait_window '^Brows') || exit 1
close_and_wait "$browser" || exit 1
echo "Zt6 ended with exit code 0"
