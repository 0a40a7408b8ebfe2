#!/usr/bin/env bash
# Zt6's first start on a real X server in a fresh account: it asks nothing, fills the document folders from its
# built-in documents and opens the default parameters ("Default" of Examples.zpr) as its first fractal window. A
# later start with the gradients folder deleted asks once whether to repair the folders; Yes (the default button)
# makes it again. A start with the Welcome dialog, as a busy machine runs it, leaves the keyboard to the fractal
# window chosen while the dialog closed.
# Usage: first-run.sh <Zt6>   (DISPLAY must name a running X server)
set -u
program=$1
source "$(dirname "$0")/zt6-session.sh"
# A first start: no settings but the Welcome dialog's.
cat > "$folder/config/zentrovarium/CurrentUser.settings" <<SETTINGS
format 1
key ["Software","Zentrovarium","6.0","General"]
integer "StartupWelcome" 0
SETTINGS
documents="$folder/documents/Zentrovarium 6"

"$program" &
pid=$!
window=$(wait_window '^Fractal1( |$)') || exit 1
if xdotool search --onlyvisible --name '^Confirmation$' >/dev/null 2>&1; then
  echo "the first start asked a question"
  exit 1
fi
for file in "Parameters/Examples.zpr" "Gradients/Standard.zgr" "Formulas/Standard.zfm" "Help on Formulas/Standard.html"; do
  [ -f "$documents/$file" ] || { echo "no $file in $documents"; exit 1; }
done
[ -d "$documents/Fractals" ] && [ -d "$documents/Images" ] && [ -d "$documents/Formulas/Public" ] ||
  { echo "an empty document folder is missing"; exit 1; }
[ -f "$XDG_DATA_HOME/Zentrovarium 6/Layer Presets.zps" ] || { echo "no presets in the system folder"; exit 1; }
close_and_wait "$window" || exit 1
settings="$folder/config/zentrovarium/CurrentUser.settings"
grep -q "string \"DefaultFile\" \"$documents/Parameters/Examples.zpr\"" "$settings" ||
  { echo "the default parameter file was not stored"; cat "$settings"; exit 1; }

rm -rf "$documents/Gradients"
"$program" &
pid=$!
question=$(wait_window '^Confirmation$') || exit 1
press_until_gone "$question" Return || { echo "the question does not take Yes"; exit 1; }
window=$(wait_window '^Fractal1( |$)') || exit 1
[ -f "$documents/Gradients/Standard.zgr" ] || { echo "Yes did not make the gradients folder again"; exit 1; }
close_and_wait "$window" || exit 1

# Zt6 stands still (as on a busy machine) while Escape goes to the Welcome dialog and the user chooses the fractal
# window; once it gets on, the dialog closes and the window takes the keyboard: Ctrl+F4 closes it.
grep -q 'integer "StartupWelcome" 0' "$settings" || { echo "no Welcome setting stored"; cat "$settings"; exit 1; }
sed -i 's/integer "StartupWelcome" 0/integer "StartupWelcome" 1/' "$settings"
"$program" &
pid=$!
welcome=$(wait_window '^Welcome') || exit 1
window=$(wait_window '^Fractal1( |$)') || exit 1
activate "$welcome"
wait_focus "$welcome" || { echo "the Welcome dialog does not take the focus"; exit 1; }
kill -STOP "$pid"
xdotool key Escape
xdotool windowfocus --sync "$window"
kill -CONT "$pid"
wait_until 60 window_gone "$welcome" || { echo "Escape did not close the Welcome dialog"; exit 1; }
close_and_wait "$window" || { echo "the window chosen as the Welcome dialog closed ignores the keyboard"; exit 1; }
echo "the first start set up the document folders, a later one repaired them, and after the Welcome dialog the"
echo "keyboard reached the window chosen as it closed"
