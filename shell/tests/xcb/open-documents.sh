#!/usr/bin/env bash
# Zt6 on a real X server opens a document named on its command line:
#   parameters: a parameter file; its entry list shows and the keyboard picks the first entry ("Default"), which
#     opens in a fractal window captioned after it;
#   fractal: a fractal file (that entry calculated and stored by zt_shell_render_entry), which opens in a window
#     captioned after the file.
# Once calculated, the window shows, pixel for pixel, the picture zt_shell_render_entry merges from the same entry
# without any window (the settings take the entry's own image size, so that the whole picture shows). Closing the
# window ends the program with exit code 0. With ZT_SCREENSHOT_FOLDER set, the last screenshot of the window stays
# there.
# Usage: open-documents.sh parameters|fractal <Zt6> <zt_shell_render_entry> <parameter file>
# (DISPLAY must name a running X server)
set -u
mode=$1
program=$2
render=$3
parameters=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/zt6-session.sh"
use_parameter_size

# Takes screenshots of the window until it shows the picture (up to 30 seconds).
wait_picture() {
  local shot="$shots/open-$mode.png"
  for _ in $(seq 60); do
    import -window "$1" "$shot" 2>/dev/null &&
      /usr/bin/python3 "$here/find_image.py" "$shot" "$folder/picture.raw" >/dev/null && return 0
    sleep 0.5
  done
  echo "the window does not show the picture merged without a window (see $shot)"
  return 1
}

"$render" "$parameters" Default "$folder/stored.zfr" "$folder/picture.raw" || { echo "the helper failed"; exit 1; }
if [ "$mode" = parameters ]; then
  "$program" "$parameters" &
  pid=$!
  window=$(open_browsed_entry '^Default( |$)') || exit 1
else
  "$program" "$folder/stored.zfr" &
  pid=$!
  window=$(wait_window '^stored( |$)') || exit 1
fi
wait_picture "$window" || exit 1
close_and_wait "$window" || exit 1
echo "the document shows its picture"
