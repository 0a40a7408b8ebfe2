# Sourced after zt6-session.sh by the scripts that render with Zt6's Render to Disk dialog: the folder "out" for the
# rendered files, a screenshot of the screen kept after a failure ($shots/$failed_shot), keys, type_into, wait_files,
# render_into and same_picture.
mkdir -p "$folder/out"
failed_shot=render-failed.png
end_render() {
  local code=$?
  [ "$code" -eq 0 ] || import -window root "$shots/$failed_shot" 2>/dev/null
  finish
}
trap end_render EXIT

# Keys $2... in the dialog $1, a short pause after each (a mnemonic moves the focus before the next key).
keys() {
  activate "$1"
  xdotool key --delay 100 "${@:2}"
}

# Types text $2 into the input of the dialog $1 that mnemonic $3 focuses, over what it holds.
type_into() {
  keys "$1" "$3" ctrl+a
  xdotool type --delay 10 "$2"
}

# A fingerprint of what the Render to Disk window shows of its selected job's progress: the status line with its
# percentage and the progress bar below it, not the times (empty while the window is not shown). The job that
# starts at once is the one the window selects.
render_progress() {
  local window WIDTH HEIGHT scale=${ZT_EXPECT_SCALE_PERCENT:-100}
  window=$(xdotool search --onlyvisible --name '^Render to Disk$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
  # The status line starts 130 pixels above the window's bottom, the progress bar ends 97 above it.
  local top=$((HEIGHT - 130 * scale / 100)) bottom=$((HEIGHT - 97 * scale / 100))
  import -window "$window" -crop "${WIDTH}x$((bottom - top))+0+$top" rgb:- 2>/dev/null | md5sum
}

# Waits until every file named exists and Pillow reads it whole, for as long as the rendering gets on: it gives up
# once the Render to Disk window's progress has stood still for $ZT_RENDER_STEP seconds (60).
wait_files() {
  local step=${ZT_RENDER_STEP:-60} seen= progress
  local deadline=$((SECONDS + step))
  while [ $SECONDS -lt $deadline ]; do
    /usr/bin/python3 -c 'import sys
from PIL import Image
for name in sys.argv[1:]:
    Image.open(name).load()' "$@" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended while rendering"; return 1; }
    progress=$(render_progress)
    if [ "$progress" != "$seen" ]; then
      seen=$progress
      deadline=$((SECONDS + step))
    fi
    sleep 0.3
  done
  echo "not rendered, and no progress for $step seconds: $*"
  return 1
}

render_dialog_gone() { ! xdotool search --onlyvisible --name "^Render '.*' to Disk\$" >/dev/null 2>&1; }

# Sets up the Render to Disk dialog that opened and renders into file $1: whole, at the size $2 (<width>x<height>)
# without anti-aliasing, or (with $2 "tiles") as the dialog kept these from the first use, in its default 2 x 2
# tiles. The dialog's screenshot is $3.
render_into() {
  local dialog
  dialog=$(wait_window "^Render '.*' to Disk\$") || return 1
  type_into "$dialog" "$1" alt+d
  if [ "$2" = tiles ]; then
    keys "$dialog" alt+n
  else
    type_into "$dialog" "${2%x*}" alt+w
    type_into "$dialog" "${2#*x}" alt+h
    # The tiles check toggled twice keeps its state and takes the focus; the anti-aliasing list comes next.
    keys "$dialog" alt+n alt+n Tab Home
  fi
  # Zt6 takes the keys in their order, Return after the ones typed before it; the screenshot shows the dialog as
  # far as it has got with them.
  import -window "$dialog" "$shots/$3" 2>/dev/null || { echo "no screenshot of the dialog"; return 1; }
  keys "$dialog" Return
  wait_until 30 render_dialog_gone && return 0
  echo "the dialog stays open after Render (see $shots/$3)"
  return 1
}

# Whether the PNG file $1 is, pixel for pixel, PNG file $2, or within $3 per channel.
same_picture() {
  /usr/bin/python3 - "$@" <<'SAME'
import sys

import numpy
from PIL import Image

first, second = (numpy.asarray(Image.open(name).convert("RGB")).astype(int) for name in sys.argv[1:3])
sys.exit(0 if first.shape == second.shape and (abs(first - second) <= int(sys.argv[3])).all() else 1)
SAME
}
