#!/usr/bin/env bash
# Zt6 on a real X server reorders the transformations of two selected layers as a person does: the parameter file's
# layers "One" (A, B, C) and "Two" (A, C) open selected, the docked Layer Properties window shows its Mapping tab
# with the rows they share (A and C), and the pointer drags row C onto row A, then row C (now the first) back onto
# A. Each drag moves that transformation in both layers; the orders are read from the parameters that Ctrl+C in the
# fractal window copies. With ZT_SCREENSHOT_FOLDER set, the screens stay there as zt6-mapping-*.png.
# Usage: mapping-rows.sh <Zt6> <parameter file with the entry Mapping_Tests>   (DISPLAY must name a running X
# server; QT_SCREEN_SCALE_FACTORS as Zt6 gets it)
set -u
program=$1
parameters=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../../shell/tests/xcb/zt6-session.sh"
# The Layer Properties window opens on its Mapping tab.
form_setting LayerToolForm ActivePage 1
sed -e 's/caption="One"/& selected=yes/' -e 's/caption="Two"/& selected=yes/' "$parameters" >"$folder/Mapping.zpr"

fail() {
  echo "$1"
  import -window root "$shots/zt6-mapping-failed.png" 2>/dev/null
  exit 1
}

# The transformations of every layer in the parameters Ctrl+C copies, a layer's entries in order: "A B C|A C|B".
orders() {
  copied_parameters "$window" "$(px 200)" "$(px 300)" |
  awk '/^layer:/ { if (layers++) printf "|"; first = 1 }
       /^[a-z]+:$/ { section = $0 }
       section == "transform:" && match($0, /entry="[^"]*"/) {
         printf "%s%s", first ? "" : " ", substr($0, RSTART + 7, RLENGTH - 8); first = 0
       }'
}

# The top of the Mapping list's rows in the fractal window, where the first row, selected as the document opens,
# starts: on a line through the list, right of the row texts and left of the button column, the first stretch of
# the selection's highlight as high as a row with the white of the unselected second row below it (a window
# caption of that colour has the grey of the window below it).
list_top() {
  import -window "$window" "$folder/list.png" || return 1
  /usr/bin/python3 - "$folder/list.png" "$1" "$(($(px 18) - 2))" <<'FIND'
import sys

import numpy
from PIL import Image

image = numpy.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
x, row = int(sys.argv[2]), int(sys.argv[3])
highlight = (abs(image[:, x] - (48, 140, 198)) <= 8).all(axis=1)
white = (image[:, x] == 255).all(axis=1)
for top in range(1, image.shape[0] - row - 4):
    if highlight[top:top + row].all() and not highlight[top - 1] and white[top + row + 3]:
        print(top)
        sys.exit(0)
sys.exit(1)
FIND
}

# The orders once they are no longer $1 (up to half a minute: the drop may take a while to reach the document).
orders_after() {
  local now deadline=$((SECONDS + 30))
  while now=$(orders) && [ "$now" = "$1" ] && [ $SECONDS -lt $deadline ]; do :; done
  echo "$now"
}

# Drags row $1 of the list onto row $2, as one xdotool run with pauses a person makes.
drag_row() {
  local from=$((top + ($(px 18) * $1) + $(px 9))) to=$((top + ($(px 18) * $2) + $(px 9)))
  local steps=""
  for step in 1 2 3 4 5 6; do
    steps="$steps sleep 0.1 mousemove --window $window $x $((from + (to - from) * step / 6))"
  done
  activate "$window"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" "$x" "$from" mousedown 1 $steps sleep 0.2 mouseup 1
}

"$program" "$folder/Mapping.zpr" &
pid=$!
window=$(open_browsed_entry '^Mapping Tests( |$)') || exit 1
activate "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$(orders)" = "A B C|A C|B" ] || fail "the document opens with the transformations $(orders)"
x=$((WIDTH - $(px 60)))
top=
for _ in $(seq 30); do
  top=$(list_top "$x") && break
  sleep 0.3
done
[ -n "$top" ] || fail "no Mapping list with a selected row at x $x"
import -window root "$shots/zt6-mapping-opened.png"

# Row C onto row A moves C before A in both layers; then the first row, C, onto A moves it back behind A.
drag_row 1 0
moved=$(orders_after "A B C|A C|B")
import -window root "$shots/zt6-mapping-dragged-up.png"
[ "$moved" = "C A B|C A|B" ] || fail "row C dragged onto row A leaves the transformations $moved"
drag_row 0 1
back=$(orders_after "$moved")
import -window root "$shots/zt6-mapping-dragged-down.png"
[ "$back" = "A C B|A C|B" ] || fail "row C dragged onto row A again leaves the transformations $back"
kill "$pid"
wait "$pid" 2>/dev/null
pid=
echo "dragging a row onto another moves the transformation in both selected layers"
