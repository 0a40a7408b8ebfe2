#!/usr/bin/env bash
# Zt6 on a real X server edits animation keys in its Timeline window as a person does. The parameter file's entry
# opens in a fractal window, Shift+F6 shows the floating Timeline window (at three pixels a frame, the stored zoom
# it reads as it is made), and a click on the layer's expand mark in the tree shows the layer's rows in the view:
# the keys of its opacity appear two rows below the layer's, in the row level with the tree's row of the opacity,
# which a press on a key makes the tree's current row. The key at frame 10, dragged 30 pixels to the right, lands
# at frame 20 as one undo step: one Ctrl+Z in the fractal window puts it back. A Ctrl+click on the keyless merge
# mode row inserts a key at the frame under the pointer. The keys are read from the parameters that Ctrl+C in the
# fractal window copies and found in screenshots by the colours of their markers. With ZT_SCREENSHOT_FOLDER set,
# the screens stay there as zt6-timeline-*.png.
# Usage: timeline-keys.sh <Zt6> <parameter file with the entry Timeline_Keys>   (DISPLAY must name a running X
# server; QT_SCREEN_SCALE_FACTORS as Zt6 gets it)
set -u
program=$1
parameters=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../../shell/tests/xcb/zt6-session.sh"
# X pixels a pixel of Qt's.
scale=${QT_SCREEN_SCALE_FACTORS:-1}
# The Timeline view shows three pixels a frame (the scale's unit is 1/1024 pixel).
form_setting TimelineToolForm ViewFrameScale 3072
# Animation keys stand at ticks, 160 a frame, the first frame at 0.
ticks() { echo $((($1 - 1) * 160)); }

fail() {
  echo "$1"
  import -window root "$shots/zt6-timeline-failed.png" 2>/dev/null
  exit 1
}

# The key ticks of the layer's value $1 ("opacity", "mergemode") in the parameters Ctrl+C copies: "1440 11040",
# empty for a value without keys.
key_ticks() {
  copied_parameters "$window" "$(px 200)" "$(px 300)" |
    awk -v name="$1" '/^[a-z]+:$/ { section = $0 }
      section == "layer:" && match($0, "(^| )" name "=[^ ]*") {
        value = substr($0, RSTART, RLENGTH)
        while (match(value, /@#[0-9-]+/)) {
          printf "%s%s", (n++ ? " " : ""), substr(value, RSTART + 2, RLENGTH - 2)
          value = substr(value, RSTART + RLENGTH)
        }
      }'
}

# Finds things in a screenshot of the Timeline window; prints what $2 asks for (see below), fails when it is not
# there. Colours: the range bars' black outline, the yellow inside of the key markers (the curve pictures of the
# bar below have another), the tree's white rows, the selection's blue and the grey dots of the view's row lines.
find_in() {
  /usr/bin/python3 - "$@" <<'FIND'
import sys

import numpy
from PIL import Image

image = numpy.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
what, scale = sys.argv[2], float(sys.argv[3])
height, width = image.shape[:2]
black = (image <= 16).all(axis=2)
white = (image == 255).all(axis=2)
yellow = (abs(image - (255, 224, 0)) <= 6).all(axis=2)
highlight = (abs(image - (48, 140, 198)) <= 8).all(axis=2)


def runs(mask):
    """The stretches of True in a line of pixels as (first, last)."""
    edges = numpy.flatnonzero(numpy.diff(numpy.concatenate(([0], mask.astype(int), [0]))))
    return list(zip(edges[::2], edges[1::2] - 1))


def bars():
    """The range bars of the view, top to bottom, as (top, bottom, left, right) of their outlines' middle lines:
    black lines (two pixels thick at some scales) longer than a hundred pixels away from the window's frames,
    paired top and bottom."""
    long = numpy.zeros(height, bool)
    ends = {}
    for y in range(height):
        for first, last in runs(black[y]):
            if first > 20 * scale and last - first >= 100 * scale:
                long[y] = True
                ends[y] = (first, last)
    lines = [((top + bottom) // 2, *ends[top]) for top, bottom in runs(long)]
    return [(a[0], b[0], a[1], a[2]) for a, b in zip(lines[::2], lines[1::2])]


def markers(left):
    """The centres of the key markers right of x Left (away from the yellow of the buttons' and the tree's
    pictures), top to bottom and left to right."""
    found = []
    keys = yellow[:, left:]
    for top, bottom in runs(keys.any(axis=1)):
        for first, last in runs(keys[top:bottom + 1].any(axis=0)):
            found.append((left + (first + last) / 2, (top + bottom) / 2))
    return found


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


if what == "expand-mark":
    # The expand mark of the second row (the layer under the document): in the tree left of the view, the first
    # thing drawn on the row's middle line after the tree's white begins.
    found = bars()
    if len(found) < 2:
        fail(f"{len(found)} range bars in the view")
    y = (found[1][0] + found[1][1]) // 2
    line = white[y]
    tree = next((first for first, last in runs(line) if last - first >= 8 * scale), None)
    if tree is None:
        fail(f"no tree on line {y}")
    mark = [x for x in range(tree, found[1][2]) if not line[x]]
    if not mark:
        fail(f"no expand mark on line {y}")
    end = mark[0]
    while end + 1 < width and not line[end + 1]:
        end += 1
    # Also the rows' height, and where the layer's first and last keys lie: its bar runs from the left handle of
    # the one to the right handle of the other.
    print((mark[0] + end) // 2, y, (found[1][0] + found[1][1] - found[0][0] - found[0][1]) // 2,
          round(found[1][2] + 6 * scale), round(found[1][3] - 6 * scale))
elif what == "keys":
    # Whether the markers right of x $4 are at the points "x,y" given, each within a pixel and a half of Qt's;
    # prints where they are.
    expected = sorted(tuple(map(int, point.split(","))) for point in sys.argv[5:])
    found = sorted(markers(int(sys.argv[4])))
    print(" ".join(f"{x:g},{y:g}" for x, y in found))
    near = len(found) == len(expected) and all(
        abs(x - ex) <= 1.5 * scale and abs(y - ey) <= 1.5 * scale for (x, y), (ex, ey) in zip(found, expected))
    sys.exit(0 if near else 1)
elif what == "levels":
    # The tree's selected row (the rows of the highlight left of x $4, the view's left, where it covers much of
    # them) and the view's row around the point $5, $6 (between the dotted row lines above and below it), each as
    # top and bottom.
    view, x, y = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    band = runs(highlight[:, :view].sum(axis=1) >= view * 0.3)
    if len(band) != 1:
        fail(f"{len(band)} selected rows in the tree")
    dotted = lambda row: (~white[row, x:x + 8]).sum() >= 3 and white[row, x:x + 8].sum() >= 3
    above = next((row for row in range(y, 0, -1) if dotted(row)), None)
    below = next((row for row in range(y, height) if dotted(row)), None)
    if above is None or below is None:
        fail(f"no row lines around {x}, {y}")
    print(band[0][0], band[0][1], above + 1, below)
FIND
}

# The Timeline window's screenshot, kept as zt6-timeline-$1.png; its path.
timeline_shot() {
  import -window "$timeline" "$shots/zt6-timeline-$1.png" && echo "$shots/zt6-timeline-$1.png"
}

# Waits up to ten seconds until the Timeline window shows key markers right of x $view at the points given
# ("x,y"), and keeps its screenshot as zt6-timeline-$1.png; false if it never does.
wait_keys() {
  local name=$1 found=
  shift
  for _ in $(seq 50); do
    found=$(find_in "$(timeline_shot "$name")" keys "$scale" "$view" "$@") && return 0
    sleep 0.2
  done
  echo "the key markers are at ${found:-no point} instead of $*" >&2
  return 1
}

"$program" "$parameters" &
pid=$!
window=$(open_browsed_entry '^Timeline Keys( |$)') || exit 1
timeline=$(press_until_window "$window" shift+F6 '^Timeline - Timeline Keys') || exit 1
keys=$(key_ticks opacity)
[ "$keys" = "$(ticks 10) $(ticks 70)" ] || fail "the document opens with opacity keys at $keys"

# The layer's expand mark, once the rows are drawn.
mark=
for _ in $(seq 50); do
  mark=$(find_in "$(timeline_shot opened)" expand-mark "$scale" 2>/dev/null) && break
  sleep 0.2
done
[ -n "$mark" ] || fail "no layer row with an expand mark in the Timeline window"
read -r markx marky row x10 x70 <<<"$mark"
gap=$((x70 - x10))
[ "$gap" -lt $(($(px 180) - 2)) ] || [ "$gap" -gt $(($(px 180) + 2)) ] &&
  fail "the keys at frames 10 and 70 lie $gap pixels apart, not sixty frames of three pixels"

# Expanding the layer shows its rows in place: its opacity's keys two rows below it, its merge mode's row between
# them. A click while the tree still animates the last change is not taken, and the person clicks again.
opacity=$((marky + 2 * row))
# Where the view's rows begin, near the first frame (27 frames before the 10th).
view=$((x10 - $(px 30)))
for _ in 1 2 3; do
  xdotool mousemove --window "$timeline" "$markx" "$marky" click 1
  wait_keys expanded "$x10,$opacity" "$x70,$opacity" 2>/dev/null && break
done
wait_keys expanded "$x10,$opacity" "$x70,$opacity" || fail "expanding the layer shows no opacity keys below it"

# The key at frame 10 dragged by 30 pixels, in three steps with a person's pauses, lands at frame 20.
steps=""
for step in 1 2 3; do
  steps="$steps sleep 0.15 mousemove --window $timeline $((x10 + $(px $((step * 10))))) $opacity"
done
# shellcheck disable=SC2086
xdotool mousemove --window "$timeline" "$x10" "$opacity" mousedown 1 $steps sleep 0.2 mouseup 1
x20=$((x10 + $(px 30)))
wait_keys dragged "$x20,$opacity" "$x70,$opacity" || fail "the dragged key is not 30 pixels further"
levels=$(find_in "$shots/zt6-timeline-dragged.png" levels "$scale" "$view" "$((x70 + $(px 30)))" "$opacity") ||
  fail "no selected tree row and view row to compare"
read -r tree_top tree_bottom view_top view_bottom <<<"$levels"
[ "$tree_top $tree_bottom" = "$view_top $view_bottom" ] ||
  fail "the opacity's row lies at $tree_top to $tree_bottom in the tree, at $view_top to $view_bottom in the view"
keys=$(key_ticks opacity)
[ "$keys" = "$(ticks 20) $(ticks 70)" ] || fail "the dragged key leaves opacity keys at $keys"

# One Ctrl+Z in the fractal window takes the whole drag back. Without a window manager the key can reach Zt6
# before the fractal window is its active one: a press that changed nothing is made again (an undo step of a part
# of the drag would change something).
undone=
for _ in 1 2 3; do
  activate "$window"
  xdotool key ctrl+z
  undone=$(key_ticks opacity)
  [ "$undone" != "$(ticks 20) $(ticks 70)" ] && break
done
[ "$undone" = "$(ticks 10) $(ticks 70)" ] || fail "one Ctrl+Z after the drag leaves opacity keys at $undone"
wait_keys undone "$x10,$opacity" "$x70,$opacity" || fail "the key does not show back at frame 10 after Ctrl+Z"

# Ctrl+click on the merge mode's row, which has no keys, at frame 40 inserts a key there.
mergemode=$((opacity - row))
x40=$((x10 + $(px 90)))
xdotool mousemove --window "$timeline" "$x40" "$mergemode" keydown ctrl click 1 keyup ctrl
wait_keys inserted "$x40,$mergemode" "$x10,$opacity" "$x70,$opacity" || fail "no key shows where Ctrl+click was"
keys=$(key_ticks mergemode)
[ "$keys" = "$(ticks 40)" ] || fail "Ctrl+click at frame 40 leaves merge mode keys at $keys"

kill "$pid"
wait "$pid" 2>/dev/null
pid=
echo "keys dragged and inserted in the Timeline window"
