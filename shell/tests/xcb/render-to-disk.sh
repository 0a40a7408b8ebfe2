#!/usr/bin/env bash
# Render to Disk from a fractal window of Zt6 on a real X server, with only xdotool's input: Zt6 opens a fractal
# file (the parameter file's entry "Default", 64 x 48, calculated and stored by zt_shell_render_entry); once the
# window shows the picture, Ctrl+E exports it to a PNG file. Ctrl+R shows the Render to Disk dialog, the keyboard
# types the destination (its extension picks PNG), the size 64 x 48 and turns anti-aliasing off, Render queues the
# job, and the PNG file that appears holds what the window exported (the job dithers the colours to bytes, the
# window rounds them: one step apart at most). A second render, from the menu, splits the picture into 2 x 2
# tiles: four files that pasted together give the first render's picture, pixel for pixel. Closing the
# window ends Zt6 with exit code 0. With ZT_SCREENSHOT_FOLDER set, the screenshots of the dialog and the files
# stay there.
# Usage: render-to-disk.sh <Zt6> <zt_shell_render_entry> <parameter file with the entry "Default">
# (DISPLAY must name a running X server)
set -u
program=$1
render=$2
parameters=$3
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/zt6-session.sh"
mkdir -p "$shots" "$folder/out"
use_parameter_size

# After a failure a screenshot of the screen stays.
end_render() {
  local code=$?
  [ "$code" -eq 0 ] || import -window root "$shots/render-failed.png" 2>/dev/null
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

# Waits (up to 30 seconds) until every file named exists and Pillow reads it whole.
wait_files() {
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    /usr/bin/python3 -c 'import sys
from PIL import Image
for name in sys.argv[1:]:
    Image.open(name).load()' "$@" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended while rendering"; return 1; }
    sleep 0.2
  done
  echo "not rendered within 30 seconds: $*"
  return 1
}

# Sets up the dialog that opened and renders into file $1: whole, at 64 x 48 without anti-aliasing, or (with $2
# "tiles") as the dialog kept these from the first use, in its default 2 x 2 tiles. The dialog's screenshot is $3.
render_into() {
  local dialog
  dialog=$(wait_window "^Render '.*' to Disk\$") || return 1
  type_into "$dialog" "$1" alt+d
  if [ "$2" = tiles ]; then
    keys "$dialog" alt+n
  else
    type_into "$dialog" 64 alt+w
    type_into "$dialog" 48 alt+h
    # The tiles check toggled twice keeps its state and takes the focus; the anti-aliasing list comes next.
    keys "$dialog" alt+n
    sleep 0.2
    keys "$dialog" alt+n Tab Home
  fi
  sleep 0.3
  import -window "$dialog" "$shots/$3" 2>/dev/null || { echo "no screenshot of the dialog"; return 1; }
  keys "$dialog" Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Render '.*' to Disk\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "the dialog stays open after Render (see $shots/$3)"
  return 1
}

"$render" "$parameters" Default "$folder/stored.zfr" "$folder/picture.raw" || { echo "the helper failed"; exit 1; }
"$program" "$folder/stored.zfr" &
pid=$!
window=$(wait_window '^stored( |$)') || exit 1

# Once calculated, Ctrl+E exports the picture.
for _ in $(seq 60); do
  import -window "$window" "$shots/render-window.png" 2>/dev/null &&
    /usr/bin/python3 "$here/find_image.py" "$shots/render-window.png" "$folder/picture.raw" >/dev/null && break
  sleep 0.5
done
export_png "$window" "$folder/exported.png" || exit 1
wait_files "$folder/exported.png" || exit 1
cp "$folder/exported.png" "$shots/render-exported.png"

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


activate "$window"
xdotool key ctrl+r
render_into "$folder/out/whole.png" whole render-dialog.png || exit 1
wait_files "$folder/out/whole.png" || exit 1
cp "$folder/out/whole.png" "$shots/render-whole.png"
# The render job dithers its colours to bytes where the window rounds them: one step apart at most.
same_picture "$folder/out/whole.png" "$folder/exported.png" 1 ||
  { echo "the rendered file is not the exported picture (see $shots)"; exit 1; }

# The second render from the Fractal menu, in 2 x 2 tiles.
activate "$window"
xdotool key alt+r
sleep 0.5
xdotool key d
render_into "$folder/out/tiled.png" tiles render-dialog-tiles.png || exit 1
tiles=()
for tile in A1 B1 A2 B2; do tiles+=("$folder/out/tiled $tile.png"); done
wait_files "${tiles[@]}" || exit 1
/usr/bin/python3 - "$folder/out/pasted.png" "${tiles[@]}" <<'PASTE' || exit 1
import sys

from PIL import Image

names = sys.argv[2:]
tiles = [Image.open(name).convert("RGB") for name in names]
sizes = [tile.size for tile in tiles]
if sizes != [(32, 24)] * 4:
    sys.exit(f"the tiles' sizes are {sizes}, not 32 x 24")
whole = Image.new("RGB", (64, 48))
for tile, place in zip(tiles, ((0, 0), (32, 0), (0, 24), (32, 24))):
    whole.paste(tile, place)
whole.save(sys.argv[1])
PASTE
cp "$folder/out/pasted.png" "$shots/render-tiles-pasted.png"
same_picture "$folder/out/pasted.png" "$folder/out/whole.png" 0 ||
  { echo "the tiles pasted together are not the whole rendered picture (see $shots)"; exit 1; }
close_and_wait "$window" || exit 1
echo "Render to Disk writes the picture, whole and in tiles"
