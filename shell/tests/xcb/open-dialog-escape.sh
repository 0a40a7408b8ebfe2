#!/usr/bin/env bash
# Zt6 on a real X server: started without documents it shows the stand-in open dialog; Escape closes it, and with no
# document window left the program ends by itself with exit code 0 within five seconds.
# Usage: open-dialog-escape.sh <Zt6>   (DISPLAY must name a running X server)
set -u
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME=$folder/config XDG_STATE_HOME=$folder/state XDG_DATA_HOME=$folder/data
export XDG_RUNTIME_DIR=$folder QT_QPA_PLATFORM=xcb
# Not the first start: no Welcome dialog.
mkdir -p "$folder/config/zentrovarium"
cat > "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
format 1
key ["Software","Zentrovarium","6.0","General"]
integer "StartupWelcome" 0
SETTINGS
"$program" &
pid=$!
dialog=""
for _ in $(seq 100); do
  dialog=$(xdotool search --onlyvisible --name '^Open' 2>/dev/null | head -n 1)
  [ -n "$dialog" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended before its open dialog showed"; exit 1; }
  sleep 0.1
done
[ -n "$dialog" ] || { echo "no open dialog"; kill "$pid"; exit 1; }

xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || xdotool windowfocus --sync "$dialog"
xdotool key --window "$dialog" Escape
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "Zt6 still runs five seconds after its dialog was cancelled"
  kill "$pid"
  exit 1
fi
wait "$pid"
code=$?
[ "$code" -eq 0 ] || { echo "Zt6 ended with exit code $code"; exit 1; }
echo "Zt6 ended with exit code 0"
