# Sourced by the scripts that run Zt6 on a real X server: a private folder (removed at exit, with the Zt6 whose
# process id is in $pid) for its settings, runtime files (the single-instance lock and socket, 0700 from mktemp) and
# formulas; settings that name that formula folder, into which entries install their embedded formulas, and make the
# start no first start (no Welcome dialog, the browser as the start-up action, the desktop's file associations left
# alone; the document folders it still sets up go to the private documents folder), and fractal windows drawn with
# OpenGL only when ZT_OPENGL is 1; $shots, the folder screenshots go to (ZT_SCREENSHOT_FOLDER when set, made here);
# px, use_parameter_size, form_setting, activate, wait_window, wait_focus, menu_shown, wait_settled, export_png,
# press_until_gone, close_and_wait, open_browsed_entry and copied_parameters. At the end, a Zt6 that ended by itself
# unawaited tells how it ended, and Zt6's crash reports (its log folder lies in the private folder) are printed, each
# frame in the program with its function, file and line, and kept in $shots.
folder=$(mktemp -d)
pid=
finish() {
  if [ -n "$pid" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
    else
      reap
      echo "Zt6 had ended with $ended"
    fi
  fi
  local report=$folder/state/zentrovarium/crash-report.log
  if [ -s "$report" ]; then
    echo "Zt6's crash report:"
    if [ "${shots:-$folder}" = "$folder" ]; then
      symbolized "$report"
    else
      symbolized "$report" | tee "$shots/crash-report.log"
    fi
  fi
  rm -rf "$folder"
}
# Crash report $1 with the function, file and line of each frame that lies in a program or library of symbols
# and line tables, indented under it.
symbolized() {
  local line frame='^(/[^(]+)[(][+](0x[0-9a-f]+)[)]'
  while IFS= read -r line; do
    printf '%s\n' "$line"
    [[ $line =~ $frame ]] || continue
    addr2line -e "${BASH_REMATCH[1]}" -f -C -i -p "${BASH_REMATCH[2]}" 2>/dev/null | grep -v '^??' | sed 's/^/    /'
  done <"$1"
}
# Waits for the Zt6 of $pid, which has ended, and sets $ended to how: "exit code N" or "signal NAME".
reap() {
  local code=0
  wait "$pid" 2>/dev/null || code=$?
  pid=
  if [ "$code" -gt 128 ]; then
    ended="signal $(kill -l $((code - 128)))"
  else
    ended="exit code $code"
  fi
}
trap finish EXIT
mkdir -p "$folder/config/zentrovarium" "$folder/formulas" "$folder/documents"
echo "XDG_DOCUMENTS_DIR=\"$folder/documents\"" > "$folder/config/user-dirs.dirs"
export XDG_CONFIG_HOME=$folder/config XDG_STATE_HOME=$folder/state XDG_DATA_HOME=$folder/data
export XDG_CACHE_HOME=$folder/cache XDG_RUNTIME_DIR=$folder QT_QPA_PLATFORM=xcb
cat > "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
format 1
key ["Software","Zentrovarium","6.0","Folder"]
string "Formula" "$folder/formulas/"
key ["Software","Zentrovarium","6.0","General"]
integer "StartupWelcome" 0
integer "StartupAction" 3
integer "CheckAssocAtStartup" 0
key ["Software","Zentrovarium","6.0","Fractal"]
integer "OpenGL" ${ZT_OPENGL:-0}
SETTINGS
shots=${ZT_SCREENSHOT_FOLDER:-$folder}
mkdir -p "$shots"

# The X server's pixels of $1 of Qt's, at the scale QT_SCREEN_SCALE_FACTORS gives Zt6.
px() { awk -v n="$1" -v s="${QT_SCREEN_SCALE_FACTORS:-1}" 'BEGIN { printf "%d", n * s }'; }

# Documents open in their entry's own image size.
use_parameter_size() {
  cat >> "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
key ["Software","Zentrovarium","6.0","Fractal"]
integer "UseParameterSize" 1
SETTINGS
}

# The integer setting $2 = $3 of the window whose form is named $1, which the window reads as it is made.
form_setting() {
  cat >> "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
key ["Software","Zentrovarium","6.0","Forms","$1"]
integer "$2" $3
SETTINGS
}

# Gives window $1 the keyboard.
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }

# Waits up to a minute (a machine busy with other work can take that long to show a window) for a visible window
# whose name matches; prints its id.
wait_window() {
  local window deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$window" ] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended before a window named '$1' showed" >&2; return 1; }
    sleep 0.1
  done
  echo "no window named '$1'" >&2
  return 1
}

# Waits up to $1 seconds until the command $2... succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Waits up to half a minute until window $1 has the keyboard focus.
wait_focus() {
  local deadline=$((SECONDS + 30))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Whether one of Zt6's menus shows: a window of its process that passes the window manager by, as a popup does,
# and is no tool tip.
menu_shown() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
      ! xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && return 0
  done
  return 1
}

# Waits up to half a minute until window $1 holds still: its place and size the same in three looks a fifth of a
# second apart (a move or resize that was asked for is over, and a window manager's answer to it has come).
wait_settled() {
  local deadline=$((SECONDS + 30)) last= now same=0
  while [ $SECONDS -lt $deadline ]; do
    now=$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height')
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
      last=$now
    fi
    sleep 0.2
  done
  echo "window $1 does not hold still" >&2
  return 1
}

# Presses key $2 in window $1 until a window named $3 shows (five tries, two seconds each); prints its id. Without
# a window manager a key pressed just after the focus moved can reach Zt6 before the window is its active one.
press_until_window() {
  local window
  for _ in 1 2 3 4 5; do
    activate "$1"
    xdotool key "$2"
    for _ in $(seq 20); do
      window=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -n 1)
      [ -n "$window" ] && { echo "$window"; return 0; }
      sleep 0.1
    done
  done
  echo "no window named '$3' after $2" >&2
  return 1
}

# Ctrl+E in the fractal window $1 exports its picture to the PNG file $2: the export dialog takes the typed name,
# the export options their defaults; waits (up to ten seconds) until the options are gone and the file is there.
export_png() {
  activate "$1"
  xdotool key ctrl+e
  local dialog options
  dialog=$(wait_window '^Export Image$') || return 1
  activate "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  options=$(wait_window '^Export Options$') || return 1
  activate "$options"
  xdotool key Return
  wait_until 60 exported "$2" && return 0
  echo "no PNG file $2 after the export"
  return 1
}

# Whether the export to $1 is written and its options dialog has gone.
exported() { [ -s "$1" ] && ! xdotool search --onlyvisible --name '^Export Options$' >/dev/null 2>&1; }

# Expects Zt6 to end by itself with exit code 0 within $1 seconds of what $2 says happened.
wait_for_end() {
  if ! wait_until "$1" zt6_ended; then
    echo "Zt6 still runs $1 seconds after $2"
    return 1
  fi
  reap
  [ "$ended" = "exit code 0" ] || { echo "Zt6 ended with $ended"; return 1; }
}

# Presses key $2 in window $1 until the window goes (one that has just shown may not take keys yet); false when it
# stays for twenty seconds. The key is pressed only while the window has the keyboard focus: after an activation
# that failed it would reach another window (Ctrl+F4 closing the next document). A window that took the key may take
# a while to go on a busy machine: each press is given three seconds before the next. The key goes to the focused
# window through the server's input (a key sent to one window leaves it held down once that window is gone, and the
# server repeats it into the next one).
press_until_gone() {
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    window_shown "$1" || return 0
    activate "$1"
    if [ "$(xdotool getwindowfocus 2>/dev/null)" != "$1" ]; then
      sleep 0.2
      continue
    fi
    xdotool key "$2" 2>/dev/null
    for _ in $(seq 30); do
      window_shown "$1" || return 0
      sleep 0.1
    done
  done
  window_shown "$1" && return 1
  return 0
}

# Whether window $1 still exists and shows.
window_shown() { xdotool getwindowname "$1" >/dev/null 2>&1 && xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
window_gone() { ! window_shown "$1"; }
zt6_ended() { ! kill -0 "$pid" 2>/dev/null; }

# Closes the document window $1 (a fractal window, or the browser of the start-up action) and expects Zt6, left
# without a document window, to end with exit code 0.
close_and_wait() {
  press_until_gone "$1" ctrl+F4 || { echo "the window does not close"; return 1; }
  wait_for_end 60 "its window was closed"
}

# Opens the first entry of the parameter file that Zt6 shows in a browser window, as a person does with the
# keyboard, and closes the browser; prints the id of the fractal window whose name matches $1. The browser opens
# with the focus in its tree: Return moves it to the list, where Return opens the focused entry.
open_browsed_entry() {
  local browser window
  browser=$(wait_window '^Browsing - ') || return 1
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$browser" >/dev/null 2>&1 || xdotool windowfocus --sync "$browser"
    xdotool key Return
    sleep 0.3
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || xdotool key Home Return
    window=$(wait_window "$1" 2>/dev/null) && break
  done
  [ -n "$window" ] || { echo "the browser opened no window named '$1'" >&2; return 1; }
  # Zt6 activates the window it opened once it has seen it mapped, which may be well after the window shows; a
  # Ctrl+F4 for the browser before that reaches the new window when the activation comes in between.
  wait_focus "$window" || { echo "the window named '$1' did not take the focus" >&2; return 1; }
  press_until_gone "$browser" ctrl+F4 || { echo "the browser does not close" >&2; return 1; }
  echo "$window"
}

# The parameters that Ctrl+C in the fractal window $1 copies. A click at $2, $3 on its picture first takes the
# keyboard from the docked tool windows (a click there does nothing else); a key lost on the way is pressed again.
# The xclip that holds the emptied clipboard until Zt6 takes it gets no pipe of ours: started inside $(...), it
# would keep the command substitution waiting.
copied_parameters() {
  local text=
  for _ in 1 2 3; do
    activate "$1"
    xdotool mousemove --window "$1" "$2" "$3" click 1 sleep 0.2
    printf '' | xclip -selection clipboard >/dev/null 2>&1
    xdotool key ctrl+c
    for _ in $(seq 20); do
      text=$(xclip -o -selection clipboard 2>/dev/null)
      [ -n "$text" ] && break 2
      sleep 0.1
    done
  done
  printf '%s\n' "${text//$'\r'/}"
}
