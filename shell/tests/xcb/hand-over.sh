#!/usr/bin/env bash
# A second start of Zt6 on a real X server hands its command line to the first and ends: the first opens the
# documents (a parameter file, whose entry is opened from its browser with the keyboard; fractal files with blanks and non-ASCII
# letters in their names, one named relative to the second start's folder, one whose path is over 300
# characters), keeps what arrives during a modal dialog until the dialog closes, and without documents only comes
# forward. Every second start ends with exit code 0. The first start shows its splash.
# Usage: hand-over.sh <Zt6> <zt_shell_render_entry> <parameter file>
# (DISPLAY must name a running X server)
set -u
program=$1
render=$2
parameters=$3
source "$(dirname "$0")/zt6-session.sh"
mkdir -p "$folder/rel"

fail() {
  echo "$*"
  exit 1
}

# A second start in folder $1 with the remaining arguments; it must end with exit code 0 at once.
second_start() {
  local where=$1 start code
  shift
  start=$(date +%s%N)
  (cd "$where" && "$program" "$@")
  code=$?
  echo "second start ($*) ended with $code after $((($(date +%s%N) - start) / 1000000)) ms"
  [ "$code" -eq 0 ] || fail "the second start ended with exit code $code"
}

"$render" "$parameters" Default "$folder/stored.zfr" || fail "the helper failed"
long=$folder/$(printf 'n%.0s' $(seq 150))/$(printf 'l%.0s' $(seq 150)).zfr
mkdir -p "$(dirname "$long")"
for copy in "with blanks.zfr" "Müller ✓.zfr" rel/relative.zfr; do cp "$folder/stored.zfr" "$folder/$copy"; done
cp "$folder/stored.zfr" "$long"

"$program" "$folder/stored.zfr" &
pid=$!
# The splash covers the start.
wait_window '^About Zentrovarium' >/dev/null || exit 1
wait_window '^stored( |$)' >/dev/null || exit 1

# A parameter file: the first instance shows it in a browser, from which its entry opens.
second_start / "$parameters"
window=$(open_browsed_entry '^Default( |$)') || exit 1

# During a modal dialog (the window's Export dialog) a fractal file arrives; it opens once the dialog is closed.
dialog=$(press_until_window "$window" ctrl+e '^Export Image$') || exit 1
second_start "$folder" "with blanks.zfr"
sleep 1
xdotool search --onlyvisible --name '^with blanks( |$)' >/dev/null 2>&1 && fail "opened during the modal dialog"
press_until_gone "$dialog" Escape || fail "the Export dialog does not close"
wait_window '^with blanks( |$)' >/dev/null || exit 1

# Names with non-ASCII letters, relative to the second start's folder, and over 300 characters long; an option
# is no document.
second_start "$folder/rel" relative.zfr "../Müller ✓.zfr" "$long" -x
for name in '^relative( |$)' '^Müller ✓( |$)' '^lllllllllllllllll'; do
  wait_window "$name" >/dev/null || exit 1
done

# Without documents while fractal windows are open: the first instance only comes forward.
windows=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
second_start /
sleep 1
[ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)" = "$windows" ] || fail "a window opened or closed"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended"
echo "the documents were handed over"
