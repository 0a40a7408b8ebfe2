#!/usr/bin/env bash
# Zt6 on a real X server explores a layer's magnification, as a person does: in the first fractal window, the keyboard reaches
# the docked Layer Properties window's magnification edit (on its Location tab, the page it opens on) and Ctrl+Shift+X
# there opens the Exploring window; the pointer over its plane changes the preview of the Fractal Mode window, which
# the fractal window shows while the number is picked; a Shift-drag on the plane widens the range in the window's
# edit, a drag on its ruler pans without picking; a click sets the magnification and closes the window, and Ctrl+Z
# in the fractal window restores it; a second time, Esc leaves the magnification as it was. The edits are read
# through the clipboard. With ZT_SCREENSHOT_FOLDER set, the screens stay there as zt6-explore-*.png.
# Usage: explore-window.sh <Zt6> <parameter file>   (DISPLAY must name a running X server; QT_SCREEN_SCALE_FACTORS
# as Zt6 gets it)
set -u
program=$1
parameters=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../../shell/tests/xcb/zt6-session.sh"
form_setting LayerToolForm ActivePage 0

fail() {
  echo "$1"
  import -window root "$shots/zt6-explore-failed.png" 2>/dev/null
  exit 1
}

# The text of the focused edit, copied as a person copies it. The xclip that holds the emptied clipboard until Zt6
# takes it gets no pipe of ours: this runs inside $(...), which would wait for it.
copied() {
  printf '' | xclip -selection clipboard >/dev/null 2>&1
  xdotool key ctrl+a ctrl+c
  local text
  for _ in $(seq 20); do
    text=$(xclip -o -selection clipboard 2>/dev/null)
    [ -n "$text" ] && break
    sleep 0.1
  done
  echo "$text"
}

# The magnification shown in the Layer Properties window. Its edit takes the focus by Tab from the one above, which
# the key of its label focuses (Alt+M is also Right Bottom (Im)'s key).
magnification() {
  activate "$window"
  xdotool key alt+n
  sleep 0.1
  xdotool key Tab
  sleep 0.2
  copied
}

# Whether screenshots $1 and $2 are alike but for a text cursor: the magnification edit keeps the keyboard while
# the preview calculates, and its cursor blinks. Differences that fit in one thin upright stroke are the cursor's.
alike() {
  /usr/bin/python3 - "$1" "$2" <<'ALIKE'
import sys

import numpy
from PIL import Image

first, second = (numpy.asarray(Image.open(name).convert("RGB")) for name in sys.argv[1:3])
if first.shape != second.shape:
    sys.exit(1)
rows, columns = numpy.nonzero((first != second).any(axis=2))
sys.exit(0 if rows.size == 0 or (columns.max() - columns.min() < 4 and rows.max() - rows.min() < 40) else 1)
ALIKE
}

# Screenshots window $1 into $2 once two in a row are alike (the previews have finished calculating).
settled_shot() {
  local previous="$folder/previous.png"
  import -window "$1" "$previous"
  for _ in $(seq 50); do
    sleep 0.3
    import -window "$1" "$2"
    alike "$previous" "$2" && return 0
    cp "$2" "$previous"
  done
  echo "window $1 does not settle"
  return 1
}

"$program" "$parameters" &
pid=$!
window=$(open_browsed_entry '^Default( |$)') || exit 1
activate "$window"
own=$(magnification)
[ "$own" = 1.2 ] || fail "Alt+M shows '$own', not the entry's magnification 1.2"

# Explore mode from the edit.
xdotool key --clearmodifiers ctrl+shift+x
explore=$(wait_window '^Exploring$') || fail "Ctrl+Shift+X opens no Exploring window"
xdotool windowsize --sync "$explore" "$(px 480)" "$(px 260)" 2>/dev/null || xdotool windowsize "$explore" "$(px 480)" "$(px 260)"
wait_settled "$explore" || fail "the Exploring window does not settle"
eval "$(xdotool getwindowgeometry --shell "$explore")"
plane_top=$(px 80)
plane_middle=$(((plane_top + HEIGHT) / 2))
ruler=$(px 43)
import -window root "$shots/zt6-explore-opened.png"

# The pointer over the plane, right of the starting value, tries two magnifications in the preview.
xdotool mousemove --window "$explore" $((WIDTH * 3 / 5)) "$plane_middle"
settled_shot "$window" "$folder/first.png" || fail "no preview"
cp "$folder/first.png" "$shots/zt6-explore-preview-1.png"
xdotool mousemove --window "$explore" $((WIDTH * 4 / 5)) "$plane_middle"
settled_shot "$window" "$folder/second.png" || fail "no preview"
cp "$folder/second.png" "$shots/zt6-explore-preview-2.png"
alike "$folder/first.png" "$folder/second.png" && fail "the preview stays the same for two magnifications"

# Drags: with Shift on the plane down it zooms out, on the ruler it pans.
range_edit() {
  xdotool mousemove --window "$explore" $((WIDTH / 2)) "$(px 16)" click 1
  sleep 0.2
  copied
}
drag() {
  xdotool mousemove --window "$explore" "$1" "$2" ${5:+keydown $5} mousedown 1 sleep 0.1
  for step in 1 2 3 4 5; do
    xdotool mousemove --window "$explore" $(($1 + ($3 - $1) * step / 5)) $(($2 + ($4 - $2) * step / 5)) sleep 0.05
  done
  xdotool sleep 0.1 mouseup 1 ${5:+keyup $5}
}
range=$(range_edit)
drag $((WIDTH / 2)) $((plane_top + 10)) $((WIDTH / 2)) $((HEIGHT - 10)) shift
wider=$(range_edit)
awk -v a="$range" -v b="$wider" 'BEGIN { exit !(b > a) }' || fail "a Shift-drag down leaves the range $range at $wider"
import -window "$explore" "$folder/before-pan.png"
drag $((WIDTH / 3)) "$ruler" $((WIDTH / 2)) "$ruler"
panned() { import -window "$explore" "$folder/panned.png" && ! cmp -s "$folder/before-pan.png" "$folder/panned.png"; }
wait_until 10 panned || fail "a drag on the ruler does not pan"
xwininfo -id "$explore" 2>/dev/null | grep -q IsViewable || fail "a drag on the ruler picked a value"
import -window root "$shots/zt6-explore-panned.png"

# A click picks and closes the window; one Ctrl+Z in the fractal window takes the pick back.
xdotool mousemove --window "$explore" $((WIDTH * 5 / 6)) "$plane_middle" sleep 0.2 click 1
for _ in $(seq 50); do
  xwininfo -id "$explore" 2>/dev/null | grep -q IsViewable || break
  sleep 0.1
done
xwininfo -id "$explore" 2>/dev/null | grep -q IsViewable && fail "a click on the plane leaves the window open"
picked=$(magnification)
awk -v a="$own" -v b="$picked" 'BEGIN { exit !(b > a) }' || fail "the click set the magnification to '$picked'"
import -window root "$shots/zt6-explore-picked.png"
# The picture takes the keyboard from the edit, whose own Ctrl+Z would undo its typing; a click does nothing else.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 4)) $((HEIGHT / 2)) click 1 sleep 0.2 key ctrl+z
# Read until the undo shows (each reading only focuses the edit and copies its text).
for _ in $(seq 10); do
  undone=$(magnification)
  [ "$undone" = "$own" ] && break
done
[ "$undone" = "$own" ] || fail "Ctrl+Z leaves the magnification at '$undone'"

# Esc ends a second Explore mode without a change.
xdotool key --clearmodifiers ctrl+shift+x
explore=$(wait_window '^Exploring$') || fail "Ctrl+Shift+X opens no Exploring window a second time"
xdotool mousemove --window "$explore" $((WIDTH / 4)) "$plane_middle"
import -window root "$shots/zt6-explore-second.png"
press_until_gone "$explore" Escape || fail "Esc leaves the Exploring window open"
after=$(magnification)
[ "$after" = "$own" ] || fail "Esc left the magnification at '$after'"
kill "$pid"
wait "$pid" 2>/dev/null
pid=
echo "the Exploring window sets the magnification and Esc leaves it"
