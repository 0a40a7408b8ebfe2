#!/usr/bin/env bash
# The user's road through Zt6 on a real X server, with only xdotool's input: Zt6 opens the parameter file named on
# its command line (its entry picked with the keyboard); once the launcher entry's progress, as a monitor of the
# session bus sees it, is hidden again (the calculation ended), Page Up, a drag and Return zoom into the selection
# box, and after that calculation Ctrl+E exports the picture to a PNG file named by typing; the Layer Properties
# window, docked at the top of the dock bar, is dragged out by its caption to the right of the fractal window and
# floats there; the dock bar is rolled up by dragging its sizer to the window's edge, View's Toolbar item hides the
# tool bar, and File > Exit (the changes not saved) ends Zt6 with exit code 0. The PNG file holds, pixel for pixel,
# what the window showed before. A second start shows the same frame around its picture: the dock bar rolled up and
# no tool bar; the Layer Properties window floats where it was left, over the fractal window (also without a window
# manager). With ZT_SCREENSHOT_FOLDER set, the screenshots and the bus monitor's log stay there.
# Usage: dbus-run-session -- user-road.sh <Zt6> <zt_shell_render_entry> <parameter file with the entry "Road">
# (ZT_ROAD_MAXITER, when set, replaces the entry's iteration limit)
# (DISPLAY must name a running X server, and the session bus a private one)
set -u
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus: run under dbus-run-session"; exit 2; }
program=$1
render=$2
parameters=$3
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/zt6-session.sh"
scale=${ZT_EXPECT_SCALE_PERCENT:-100}
# A slower build calculates the entry with fewer iterations (ZT_ROAD_MAXITER), as long as it still takes more
# than the second after which the launcher shows progress.
if [ -n "${ZT_ROAD_MAXITER:-}" ]; then
  sed "s/maxiter=[0-9]*/maxiter=$ZT_ROAD_MAXITER/" "$parameters" >"$folder/Road.zpr"
  parameters=$folder/Road.zpr
fi
use_parameter_size

monitor=
# At the end the bus monitor's log stays beside the screenshots, and after a failure a screenshot of the screen.
end_road() {
  local code=$?
  [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
  cp "$folder/bus.log" "$shots/road-bus.log" 2>/dev/null
  [ "$code" -eq 0 ] || import -window root "$shots/road-failed.png" 2>/dev/null
  finish
}
trap end_road EXIT
dbus-monitor --session "interface='com.canonical.Unity.LauncherEntry'" >"$folder/bus.log" 2>&1 &
monitor=$!
# The monitor reports its own connection once it listens.
for _ in $(seq 100); do
  [ -s "$folder/bus.log" ] && break
  sleep 0.1
done

# Waits until the launcher entry's progress has been hidden $1 times, for as long as the calculation gets on: it
# gives up once the bus has carried no progress for a minute (each change of the progress is sent).
wait_hidden() {
  local deadline=$((SECONDS + 60)) seen= size
  while [ $SECONDS -lt $deadline ]; do
    [ "$(grep -c 'boolean false' "$folder/bus.log")" -ge "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "Zt6 ended while calculating"; return 1; }
    size=$(stat -c %s "$folder/bus.log")
    if [ "$size" != "$seen" ]; then
      seen=$size
      deadline=$((SECONDS + 60))
    fi
    sleep 0.2
  done
  echo "the launcher's progress was not hidden a ${1}. time (see $shots/road-bus.log)"
  return 1
}

# Screenshot $2 of window $1. Under load, with the fractal window drawn by OpenGL, import has hung for minutes
# reading the window: each try gets twenty seconds, and there are three.
shoot() {
  for _ in 1 2 3; do
    timeout -k 5 20 import -window "$1" "$shots/$2" 2>/dev/null && return 0
  done
  echo "no screenshot of the window"
  return 1
}

# Where picture $2 shows in screenshot $1: "left top width height".
place_of() {
  local found
  found=$(/usr/bin/python3 "$here/find_image.py" "$shots/$1" "$2") || { echo "$found ($1)" >&2; return 1; }
  set -- $found
  echo "$3 $4 $6 $7"
}

# The screen position and size of window $1's own area (a window manager's frame left out): X, Y, WIDTH, HEIGHT.
measure() {
  local info
  info=$(xwininfo -id "$1") || return 1
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# Where window $1 (xdotool's decimal id) lies in the X server's stacking order: the position, counted from the
# bottom, of the root window's child that holds it (a window manager's frame, or the window itself).
stacking_position() {
  local id root children parent position
  id=$(printf '0x%x' "$1")
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  # xwininfo lists the top first.
  children=$(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}' | tac)
  for _ in 1 2 3 4 5 6 7 8; do
    position=$(grep -nx "$id" <<<"$children" | cut -d: -f1)
    [ -n "$position" ] && { echo "$position"; return 0; }
    parent=$(xwininfo -tree -id "$id" | awk '/Parent window id:/ {print $4}')
    { [ -z "$parent" ] || [ "$parent" = "$root" ]; } && return 1
    id=$parent
  done
  return 1
}

# Waits (up to five seconds) until window $1 lies over window $2.
wait_above() {
  local upper lower
  for _ in $(seq 25); do
    upper=$(stacking_position "$1") && lower=$(stacking_position "$2") && [ "$upper" -gt "$lower" ] && return 0
    sleep 0.2
  done
  return 1
}

# Starts Zt6 on the parameter file and picks its entry; $window is the fractal window.
start_road() {
  "$program" "$parameters" &
  pid=$!
  window=$(open_browsed_entry '^Road( |$)')
}

"$render" "$parameters" Road "$folder/stored.zfr" "$folder/picture.raw" || { echo "the helper failed"; exit 1; }
start_road || exit 1
wait_hidden 1 || exit 1
shoot "$window" road-opened.png || exit 1
read -r left top width height < <(place_of road-opened.png "$folder/picture.raw") || exit 1

# Whether the window shows something over the picture it opened with (screenshot $1).
covered() { shoot "$window" "$1" && ! place_of "$1" "$folder/picture.raw" >/dev/null 2>&1; }
# Whether the window shows other than screenshot $1 (saved as $2).
changed_from() {
  shoot "$window" "$2" || return 1
  /usr/bin/python3 - "$shots/$1" "$shots/$2" <<'CHANGED'
import sys

from PIL import Image, ImageChops

first, second = (Image.open(name).convert("RGB") for name in sys.argv[1:3])
sys.exit(0 if first.size != second.size or ImageChops.difference(first, second).getbbox() is not None else 1)
CHANGED
}

# Page Up shows the selection box over the picture; a drag inside the set draws another (a zoom into the set
# calculates long enough for the launcher to show it); Return zooms. A key that was lost is pressed again.
boxed=
for _ in 1 2 3; do
  activate "$window"
  xdotool key Prior
  wait_until 10 covered road-select.png && { boxed=1; break; }
done
[ -n "$boxed" ] || { echo "Page Up shows no selection box"; exit 1; }
measure "$window" || exit 1
xdotool mousemove $((X + left + width * 3 / 4)) $((Y + top + height / 2)) mousedown 1
xdotool mousemove $((X + left + width * 13 / 16)) $((Y + top + height / 2 + 5))
xdotool mousemove $((X + left + width * 7 / 8)) $((Y + top + height * 5 / 8)) mouseup 1
wait_until 30 changed_from road-select.png road-dragged.png || { echo "the drag draws no other box"; exit 1; }
# Return again while the zoom's calculation does not show (real keys right after a drag were lost at times).
updates=$(grep -c 'member=Update' "$folder/bus.log")
for _ in $(seq 3); do
  activate "$window"
  xdotool key Return
  for _ in $(seq 20); do
    [ "$(grep -c 'member=Update' "$folder/bus.log")" -gt "$updates" ] && break 2
    sleep 0.25
  done
  shoot "$window" road-return.png
done
wait_hidden 2 || exit 1
shoot "$window" road-zoomed.png || exit 1
if place_of road-zoomed.png "$folder/picture.raw" >/dev/null 2>&1; then
  echo "the window still shows the picture it opened with after the zoom"
  exit 1
fi

# Ctrl+E exports the picture.
export_png "$window" "$folder/road.png"
cp "$folder/road.png" "$shots/road-exported.png" 2>/dev/null
place_of road-zoomed.png "$folder/road.png" >/dev/null || { echo "the exported PNG is not what the window showed"; exit 1; }

# Where the colour of screenshot $1 at X $2, Y $3 ends, walking by $4 columns and $5 rows a step: the coordinate
# walked along of the first pixel of another colour.
edge_of() {
  /usr/bin/python3 - "$shots/$1" "$2" "$3" "$4" "$5" <<'EDGE'
import sys

import numpy
from PIL import Image

image = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"))
x, y, dx, dy = (int(value) for value in sys.argv[2:6])
colour = image[y, x].copy()
while 0 <= y + dy < image.shape[0] and 0 <= x + dx < image.shape[1] and (image[y, x] == colour).all():
    x, y = x + dx, y + dy
print(x if dx else y)
EDGE
}

# The dock bar's left edge is where the scroll box's background ends on a row below the picture, its top where the
# background ends above the picture.
dock=$(edge_of road-zoomed.png $((left + width + 5)) $((top + height + 10)) 1 0) || exit 1
dock_top=$(edge_of road-zoomed.png $((left + width + 5)) $((top + height + 10)) 0 -1) || exit 1

# The Layer Properties window, the dock bar's first panel, dragged out by its caption floats over the left of the
# fractal window's scroll box, beside the picture (the screen at 96 DPI has no room beside the window).
activate "$window"
measure "$window" || exit 1
window_x=$X
caption_x=$((X + dock + 60 * scale / 100))
caption_y=$((Y + dock_top + 1 + 11 * scale / 100))
# The pauses between the moves are a person's pace.
xdotool mousemove $caption_x $caption_y mousedown 1
xdotool mousemove $((caption_x - 20)) $((caption_y + 20))
sleep 0.3
xdotool mousemove $((X + left / 2)) $((caption_y + 40))
# Out of the dock bar it floats at once and its window carries on with the move.
layer=$(wait_window '^Layer Properties') || { echo "the Layer Properties window does not float"; exit 1; }
sleep 0.3
xdotool mousemove $((X + 70 * scale / 100)) $((caption_y + 20 * scale / 100))
sleep 0.3
xdotool mouseup 1
wait_settled "$layer" || exit 1
measure "$layer" || exit 1
# It leaves the dock bar as wide as the bar, which every tool window's minimum widens (the Timeline's makes it too
# wide for the room beside the picture at 144 DPI): the user narrows it by its right edge to see the picture.
room=$((window_x + left - X - 8 * scale / 100))
if [ "$WIDTH" -ge "$room" ]; then
  wide=$WIDTH
  xdotool windowsize "$layer" "$room" "$HEIGHT"
  narrower() { measure "$layer" && [ "$WIDTH" -lt "$wide" ]; }
  wait_until 30 narrower || { echo "the Layer Properties window stays $wide wide"; exit 1; }
  wait_settled "$layer" || exit 1
  measure "$layer" || exit 1
fi
floating="$X $Y"
[ $((X + WIDTH)) -lt $((window_x + left)) ] ||
  { echo "the Layer Properties window floats at $floating, $WIDTH wide, over the picture"; exit 1; }
shoot "$layer" road-floating.png || exit 1
activate "$window"
measure "$window" || exit 1
sizer=$((X + dock + 1 + 2 * scale / 100))
xdotool mousemove $sizer $((Y + HEIGHT / 2)) mousedown 1
xdotool mousemove $(((sizer + X + WIDTH) / 2)) $((Y + HEIGHT / 2))
xdotool mousemove $((X + WIDTH - 1)) $((Y + HEIGHT / 2)) mouseup 1
# View > Hide Toolbar: once the window has shrunk by the bar, its picture shows higher up than with the bar.
xdotool key alt+v
wait_until 30 menu_shown || { echo "Alt+V opens no menu"; exit 1; }
xdotool key t
wait_until 30 eval '! menu_shown' || { echo "the View menu stays open"; exit 1; }
wait_settled "$window" || exit 1
raised() {
  local shown_top
  shoot "$window" road-left.png && read -r _ shown_top _ _ < <(place_of road-left.png "$folder/road.png") &&
    [ "$shown_top" -lt "$top" ]
}
wait_until 30 raised || { echo "the picture shows where it did with the tool bar (see $shots/road-left.png)"; exit 1; }
read -r left top width height < <(place_of road-left.png "$folder/road.png") || exit 1
# The floating window's place in the fractal window, with room for a window manager's frame.
measure "$layer" || exit 1
margin=$((32 * scale / 100))
over="$((X - margin)) $((Y - margin)) $((WIDTH + 2 * margin)) $((HEIGHT + 2 * margin))"
measure "$window" || exit 1
read -r over_x over_y over_width over_height <<<"$over"
over="$((over_x - X)) $((over_y - Y)) $over_width $over_height"
# File > Exit; the zoomed document is not saved.
xdotool key alt+f
wait_until 30 menu_shown || { echo "Alt+F opens no menu"; exit 1; }
xdotool key x
question=$(wait_window '^Confirmation$') || exit 1
activate "$question"
xdotool key alt+n
wait_for_end 60 "File > Exit" || exit 1

# The second start keeps the rolled-up dock bar and the hidden tool bar.
start_road || exit 1
wait_hidden 3 || exit 1
shoot "$window" road-again.png || exit 1
layer=$(wait_window '^Layer Properties') || { echo "the Layer Properties window does not float at the second start"; exit 1; }
measure "$layer" || exit 1
wait_above "$layer" "$window" ||
  { echo "the Layer Properties window lies beneath the fractal window at the second start"; exit 1; }
timeout -k 5 20 import -window root "$shots/road-screen-again.png" 2>/dev/null
shoot "$layer" road-floating-again.png || exit 1
[ "$X $Y" = "$floating" ] || { echo "the Layer Properties window floats at $X $Y, not at $floating where it was left"; exit 1; }
read -r left2 top2 width2 height2 < <(place_of road-again.png "$folder/picture.raw") || exit 1
[ "$left $top" = "$left2 $top2" ] || { echo "the picture moved from $left,$top to $left2,$top2 at the second start"; exit 1; }
status_bar=$((32 * scale / 100))
/usr/bin/python3 "$here/same_frame.py" "$shots/road-left.png" "$shots/road-again.png" $left $top $width $height \
  $status_bar $over || { echo "the second start shows another frame than the first left (see $shots)"; exit 1; }
# The frame with the tool bar and the dock bar rolled out differs.
if /usr/bin/python3 "$here/same_frame.py" "$shots/road-opened.png" "$shots/road-again.png" $left $top $width \
  $height $status_bar >/dev/null; then
  echo "the second start shows the tool bar and the dock bar as the first did"
  exit 1
fi
close_and_wait "$window" || exit 1
echo "the user's road ends where it should"
