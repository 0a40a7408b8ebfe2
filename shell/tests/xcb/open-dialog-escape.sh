#!/usr/bin/env bash
# Zt6 on a real X server: started without documents it shows the stand-in open dialog; Escape closes it, and with no
# document window left the program ends by itself with exit code 0 within five seconds.
# Usage: open-dialog-escape.sh <Zt6>   (DISPLAY must name a running X server)
set -u
program=$1
source "$(dirname "$0")/zt6-session.sh"

"$program" &
pid=$!
dialog=$(wait_window '^Open') || exit 1
cancel_open_dialog "$dialog" || exit 1
echo "Zt6 ended with exit code 0"
