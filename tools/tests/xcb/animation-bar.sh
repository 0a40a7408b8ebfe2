#!/usr/bin/env bash
# Zt6 on a real X server plays an animation from its fractal window: a parameter file's animated entry opens in a
# fractal window (in its own image size, with the animation bar), Ctrl+Space plays it, and the picture changes
# while it plays; a click on the picture stops it, and the picture then stays. The screen with the playing window
# stays in ZT_SCREENSHOT_FOLDER (when set) as zt6-animation-playing.png, the window after the stop as
# zt6-animation-stopped.png.
# Usage: animation-bar.sh <Zt6> <parameter file>   (DISPLAY must name a running X server)
set -u
program=$1
parameters=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../../shell/tests/xcb/zt6-session.sh"
use_parameter_size

# The middle of the window's picture area as raw RGB (no time stamps, unlike a PNG): equal files, equal pictures.
# The part left of the docked tool windows and between the tool bar and the animation bar, whose frame number and
# time change while it plays, holds the image (centred, in its own size).
grab() {
  import -window "$window" -crop "$((WIDTH * 55 / 100))x$((HEIGHT * 55 / 100))+$((WIDTH * 15 / 100))+$((HEIGHT * 20 / 100))" \
    "rgb:$folder/$1.rgb"
}
# Waits up to $1 half seconds until two grabs half a second apart are equal (the picture calculated and still).
wait_still() {
  grab still-a
  for _ in $(seq "$1"); do
    sleep 0.5
    grab still-b
    cmp -s "$folder/still-a.rgb" "$folder/still-b.rgb" && return 0
    mv "$folder/still-b.rgb" "$folder/still-a.rgb"
  done
  return 1
}

"$program" "$parameters" &
pid=$!
window=$(open_browsed_entry '^Animated Zoom( |$)') || exit 1
activate "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
wait_still 20 || { echo "the first frame does not settle"; exit 1; }

# Playing ten seconds of frames: the picture changes from the still first frame, and changes again.
playing_from() {
  grab playing
  ! cmp -s "$folder/$1.rgb" "$folder/playing.rgb" && mv "$folder/playing.rgb" "$folder/$2.rgb"
}
xdotool key --window "$window" ctrl+space
wait_until 30 playing_from still-a playing-a || { echo "the picture does not change after Ctrl+Space"; exit 1; }
wait_until 30 playing_from playing-a playing-b || { echo "the picture does not change while playing"; exit 1; }
import -window root "$shots/zt6-animation-playing.png" || { echo "no screenshot"; exit 1; }

# A press of the middle button on the picture (which starts no mouse action there) stops the playback: the picture
# settles within three seconds, long before the playback's end.
xdotool mousemove --window "$window" $((WIDTH * 2 / 5)) $((HEIGHT / 2)) click 2
wait_still 6 || { echo "the picture goes on changing after a click on it"; exit 1; }
import -window "$window" "$shots/zt6-animation-stopped.png" || { echo "no screenshot"; exit 1; }
echo "Play changes the picture, a click on it stops"
