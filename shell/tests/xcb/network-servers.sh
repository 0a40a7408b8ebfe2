#!/usr/bin/env bash
# Zt6 on a real X server connects to the calculation servers listed in its settings: the server (zt_network_server)
# logs the program's login while the program shows its start-up browser, the program still ends with exit code 0
# once the browser is closed, and the server then sees the connection end.
# Usage: network-servers.sh <Zt6> <zt_network_server>   (DISPLAY must name a running X server)
set -u
program=$1
server=$2
source "$(dirname "$0")/zt6-session.sh"
server_pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$folder"
}

# Waits up to a minute for a line of the server's log that matches.
wait_log() {
  wait_until 60 grep -q "$1" "$folder/server.log" && return 0
  echo "the server never logged '$1'; its log:"
  cat "$folder/server.log"
  return 1
}

"$server" --port 0 >"$folder/server.log" &
server_pid=$!
wait_log 'Listening on port ' || exit 1
port=$(sed -n 's/.*Listening on port \([0-9]*\).*/\1/p' "$folder/server.log" | head -n 1)

cat >>"$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
key ["Software","Zentrovarium","6.0","Network","Connection_000"]
string "Host" "127.0.0.1"
integer "Port" $port
string "Password" ""
string "Caption" "render1"
integer "Enabled" 1
SETTINGS

"$program" &
pid=$!
wait_log ': Connected[.]' || exit 1

browser=$(wait_window '^Brows') || exit 1
close_and_wait "$browser" || exit 1
wait_log ': Disconnected[.]' || exit 1
echo "Zt6 used the configured server"
