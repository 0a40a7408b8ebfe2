# Sourced by the scripts that run Zt6 on a real X server: a private folder (removed at exit, with the Zt6 whose
# process id is in $pid) for its settings, runtime files (the single-instance lock and socket, 0700 from mktemp)
# and formulas; settings that name that formula folder, into which entries install their embedded formulas, and
# make the start no first start (no Welcome dialog); and wait_window.
folder=$(mktemp -d)
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT
mkdir -p "$folder/config/zentrovarium" "$folder/formulas"
export XDG_CONFIG_HOME=$folder/config XDG_STATE_HOME=$folder/state XDG_DATA_HOME=$folder/data
export XDG_CACHE_HOME=$folder/cache XDG_RUNTIME_DIR=$folder QT_QPA_PLATFORM=xcb
cat > "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
format 1
key ["Software","Zentrovarium","6.0","Folder"]
string "Formula" "$folder/formulas/"
key ["Software","Zentrovarium","6.0","General"]
integer "StartupWelcome" 0
SETTINGS

# Waits up to ten seconds for a visible window whose name matches; prints its id.
wait_window() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$window" ] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended before a window named '$1' showed" >&2; return 1; }
    sleep 0.1
  done
  echo "no window named '$1'" >&2
  return 1
}
