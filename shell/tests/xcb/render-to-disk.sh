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
source "$here/render-dialog.sh"
use_parameter_size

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

activate "$window"
xdotool key ctrl+r
render_into "$folder/out/whole.png" 64x48 render-dialog.png || exit 1
wait_files "$folder/out/whole.png" || exit 1
cp "$folder/out/whole.png" "$shots/render-whole.png"
# The render job dithers its colours to bytes where the window rounds them: one step apart at most.
same_picture "$folder/out/whole.png" "$folder/exported.png" 1 ||
  { echo "the rendered file is not the exported picture (see $shots)"; exit 1; }

# The second render from the Fractal menu, in 2 x 2 tiles.
activate "$window"
xdotool key alt+r
wait_until 30 menu_shown || { echo "Alt+R opens no menu"; exit 1; }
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
