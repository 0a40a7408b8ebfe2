#!/usr/bin/env bash
# Zt6 /server on the X server that DISPLAY names, under icewm (with its tray, then with the tray switched off in
# its preferences), driven by xdotool and read back with xprop:
#   Ctrl+H withdraws the window (gone from _NET_CLIENT_LIST) and an icon shows in the tray; a click on it brings the
#   window back; minimizing hides it again; a second Zt6 /server ends with 0 at once, the window back and
#   active; SIGTERM ends the server with 0 within 5 s, its log ending "Server stopped.".
#   Without a tray, Ctrl+H and a start with "Taskbar" saved leave the window iconic in the task bar (WM_STATE).
#   With --headless no window appears, and the server starts and stops all the same.
# Usage: server-window.sh ZT6
set -u
zt6=$1
source "$(dirname "$0")/../../../shell/tests/xcb/zt6-session.sh"
# Qt's tray icon goes through XEmbed, not through a D-Bus notifier.
unset DBUS_SESSION_BUS_ADDRESS
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log=$folder/Server.log
cat >> "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
key ["Software","Zentrovarium","6.0","Server"]
integer "Port" $port
string "LogFileName" "$log"
SETTINGS
wm=

fail() {
  echo "FAIL: $*" >&2
  xprop -root _NET_CLIENT_LIST >&2
  [ -f "$log" ] && cat "$log" >&2
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  exit 1
}

# Starts icewm with the tray on (1) or off (0) and waits until it manages the screen.
start_icewm() {
  mkdir -p "$folder/icewm"
  printf 'TaskBarEnableSystemTray=%s\nTaskBarShowClock=0\nShowTaskBar=1\n' "$1" > "$folder/icewm/preferences"
  ICEWM_PRIVCFG=$folder/icewm icewm >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  fail "icewm did not start"
}

stop_icewm() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  wm=
}

managed() {  # is the window in the window manager's client list
  xprop -root _NET_CLIENT_LIST | tr ', ' '\n\n' | grep -qix "$(printf '0x%x' "$1")"
}

wait_until() {  # wait_until SECONDS COMMAND...: true once COMMAND succeeds
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

not() { ! "$@"; }
# act_until ACTION COMMAND...: runs ACTION, and again each second (a key or click that came before the window or the
# icon was ready is lost), until COMMAND succeeds; at most ten times.
act_until() {
  local action=$1
  shift
  for _ in $(seq 10); do
    eval "$action"
    wait_until 1 "$@" && return 0
  done
  return 1
}
# Ctrl+H to the window, when it is shown, through the server's input. A key sent to the window itself (xdotool
# key --window) is released through that window too: once the press has hidden it, the server keeps the key down
# and repeats it into the window each time it comes back.
press_hide() { xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key ctrl+h; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Iconic"; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Asks the window manager to activate the window (again, while it is busy with an earlier change) until it is.
activate() {
  xdotool windowactivate "$1" 2>/dev/null
  sleep 0.2
  active "$1"
}

# The tray icon: Qt's XEmbed window of the program docked into icewm's tray (its embedder's child); prints "X Y" of
# its centre on the screen.
tray_icon_position() {
  xwininfo -root -tree 2>/dev/null | awk '
    /"YXTrayEmbedder"/ { embedder = 1; next }
    embedder && /"Zentrovarium Server": \("Zt6"/ {
      split($NF, at, "+"); split($(NF - 1), size, "x")
      print at[2] + int(size[1] / 2), at[3] + int(size[1] / 2); found = 1; exit
    }
    /^ *0x/ { embedder = 0 }
    END { exit !found }'
}

# Starts Zt6 /server and waits for its window, managed and active; sets pid and window.
start_server_window() {
  "$zt6" /server >/dev/null 2>&1 &
  pid=$!
  window=$(wait_window "Zentrovarium Server") || fail "no server window"
  wait_until 10 managed "$window" || fail "the window is not managed"
  wait_until 10 activate "$window" || fail "the window did not become active"
}

# SIGTERM ends the server with exit code 0 within 5 s.
stop_server() {
  kill -TERM "$pid"
  wait_until 5 not kill -0 "$pid" 2>/dev/null || fail "SIGTERM did not end the server within 5 s"
  wait "$pid"
  local code=$?
  pid=
  [ "$code" = 0 ] || fail "the server ended with $code"
}

# ---- with the tray ----
start_icewm 1
start_server_window
act_until press_hide not managed "$window" || fail "Ctrl+H left the window in the client list"
wait_until 10 tray_icon_position >/dev/null || fail "no icon in the tray"
read -r x y < <(tray_icon_position)
act_until 'xdotool mousemove "$x" "$y" click 1' managed "$window" || fail "a click on the tray icon did not bring the window back"

xdotool windowminimize "$window"
wait_until 10 not managed "$window" || fail "minimizing did not hide the window to the tray"

start=$(date +%s%N)
"$zt6" /server >/dev/null 2>&1 || fail "the second start did not end with 0"
elapsed=$((($(date +%s%N) - start) / 1000000))
# About 0.3 s on an idle machine; the bound only catches a start that waits for something.
[ "$elapsed" -lt 5000 ] || fail "the second start took $elapsed ms"
wait_until 10 managed "$window" || fail "the second start did not bring the window back"
wait_until 10 active "$window" || fail "the window is not active after the second start"

stop_server
tail -n 1 "$log" | grep -q "Server stopped\.$(printf '\r')\?$" || fail "the log does not end with Server stopped."
stop_icewm

# ---- without a tray ----
start_icewm 0
start_server_window
act_until press_hide iconic "$window" || fail "Ctrl+H without a tray did not leave the window iconic"
managed "$window" || fail "without a tray the window left the task bar"
# Back from the task bar, and hidden again: the server saves "Taskbar" when it ends.
wait_until 30 activate "$window" || fail "the window did not come back from the task bar"
not iconic "$window" || fail "the active window is iconic"
act_until press_hide iconic "$window" || fail "Ctrl+H did not iconify again"
stop_server
"$zt6" /server >/dev/null 2>&1 &
pid=$!
# The window, not Qt's helper windows of the same name: the one with a WM_STATE.
started_iconic() {
  local id
  for id in $(xdotool search --name "Zentrovarium Server" 2>/dev/null); do
    iconic "$id" && { window=$id; return 0; }
  done
  return 1
}
wait_until 10 started_iconic || fail "a start with Taskbar saved is not iconic in the task bar"
managed "$window" || fail "a start with Taskbar saved is not in the task bar"
stop_server
stop_icewm

# ---- headless on a display ----
"$zt6" /server --headless 2>"$folder/headless.err" &
pid=$!
wait_until 30 grep -q "Listening on port" "$folder/headless.err" || fail "the headless server did not start"
[ -z "$(xdotool search --name "Zentrovarium" 2>/dev/null)" ] || fail "the headless server showed a window"
stop_server
echo "server window on X: all checks passed"
