#!/usr/bin/env bash
# Zt6 as the desktop's application for its files, on a real X server: a start in a fresh account that is to check
# the associations asks, and "Make Default" (Return) makes them; then xdg-open of a parameter file starts Zt6 with
# it (its entry picked with the keyboard), and a second xdg-open, of a fractal file, hands that file to the running
# program, which opens it in a second window.
# Usage: associations.sh <Zt6> <zt_shell_render_entry> <parameter file>   (DISPLAY must name a running X server)
set -u
program=$1
render=$2
parameters=$3
source "$(dirname "$0")/zt6-session.sh"
# This start checks the associations and asks.
sed -i 's/"CheckAssocAtStartup" 0/"CheckAssocAtStartup" 1/' "$folder/config/zentrovarium/CurrentUser.settings"
# Only the desktop's own types and ours.
export XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS=$folder/system-config
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION

"$program" &
pid=$!
question=$(wait_window '^File Type Associations$') || exit 1
press_until_gone "$question" Return || { echo "the question does not take Make Default"; exit 1; }
browser=$(wait_window '^Brows') || exit 1
close_and_wait "$browser" || exit 1
[ "$(xdg-mime query default application/x-zt-zpr)" = zentrovarium.desktop ] ||
  { echo "Zt6 is not the default application for parameter files"; exit 1; }

"$render" "$parameters" Default "$folder/stored.zfr" "$folder/picture.raw" >/dev/null || { echo "the helper failed"; exit 1; }
cp "$parameters" "$folder/Openers.zpr"
# xdg-open runs the program until it ends.
xdg-open "$folder/Openers.zpr" >"$folder/xdg-open.out" 2>&1 &
opener=$!
pid=$opener
first=$(open_browsed_entry '^Default( |$)') || { cat "$folder/xdg-open.out"; exit 1; }
pid=$(xdotool getwindowpid "$first")

timeout 20 xdg-open "$folder/stored.zfr" || { echo "the second xdg-open did not end by itself"; exit 1; }
second=$(wait_window '^stored( |$)') || exit 1
[ "$(xdotool getwindowpid "$second")" = "$pid" ] || { echo "the fractal file opened in another program"; exit 1; }
press_until_gone "$second" ctrl+F4 || { echo "the fractal file's window does not close"; exit 1; }
press_until_gone "$first" ctrl+F4 || { echo "the parameter set's window does not close"; exit 1; }
# With its last window closed Zt6 ends, and the first xdg-open with it.
wait_until 60 zt6_ended || { echo "Zt6 still runs a minute after its windows were closed"; exit 1; }
pid=
wait "$opener" || { echo "Zt6 started by xdg-open did not end well"; exit 1; }
echo "xdg-open started Zt6 with a parameter file and handed it a fractal file"
