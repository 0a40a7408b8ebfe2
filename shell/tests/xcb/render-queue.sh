#!/usr/bin/env bash
# The render queue of Zt6 on a real X server, with only xdotool's input. Zt6 opens a fractal file (the parameter
# file's entry "Road", slow inside the set, stored small by zt_shell_render_entry); its Render to Disk dialog queues
# the picture at 128 x 96 into a PNG file, and the Render to Disk window shows the job calculating. Zt6 is killed
# (-9) while the job calculates, and started again: the saved queue takes the job up by itself and the window
# (Shift+F9) shows it calculating. Paused from the window's menu, the job is backed up into a ".zrj" file; a second,
# uninterrupted render of the same picture runs meanwhile, the paused job waits; started from the menu, the job
# finishes with the second render's file, pixel for pixel. Restoring the backup asks first: No queues nothing, Yes
# queues the job paused (it writes nothing). With ZT_SCREENSHOT_FOLDER set, the screenshots of the window stay
# there.
# Usage: render-queue.sh <Zt6> <zt_shell_render_entry> <parameter file with the entry "Road">
# (DISPLAY must name a running X server)
set -u
program=$1
render=$2
parameters=$3
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/zt6-session.sh"
source "$here/render-dialog.sh"
use_parameter_size
# The jobs' picture: large enough that a job runs for a few seconds.
size=128x96

failed_shot=queue-failed.png

# The window small (32 x 24), so that it calculates quickly; the jobs render the same picture larger.
sed "s/width=96 height=72/width=32 height=24/" "$parameters" >"$folder/Road.zpr"
"$render" "$folder/Road.zpr" Road "$folder/stored.zfr" "$folder/picture.raw" || { echo "the helper failed"; exit 1; }

# Starts Zt6 on the fractal file; $window is its fractal window.
start() {
  "$program" "$folder/stored.zfr" &
  pid=$!
  window=$(wait_window '^stored( |$)')
}

# The job files in the system folder: their header files, one a job.
headers() { find "$folder/data" -name '*-FFFFF.zdr' | wc -l; }
# Whether $1 jobs are queued.
queued() { [ "$(headers)" -eq "$1" ]; }

# The Render to Disk window's screenshot $2 (its id $1), as it shows when the test goes on.
shot() {
  import -window "$1" "$shots/$2" 2>/dev/null || { echo "no screenshot $2"; return 1; }
}

# The menu of the Render to Disk window $1's list, opened by the right button below the jobs' lines (the selection
# stays), then keys $2...
menu() {
  local WIDTH HEIGHT scale=${ZT_EXPECT_SCALE_PERCENT:-100}
  eval "$(xdotool getwindowgeometry --shell "$1")"
  # The list spans the window less 7 pixels at the left and 34 at the right, and ends 136 pixels above the bottom.
  xdotool mousemove --window "$1" $(((7 * scale / 100 + WIDTH - 34 * scale / 100) / 2)) \
    $((HEIGHT - 156 * scale / 100)) click 3
  wait_until 30 menu_shown || { echo "the list opens no menu"; return 1; }
  xdotool key --delay 200 "${@:2}"
}

# Answers the file dialog $1 with the file $2.
answer_file() {
  local dialog
  dialog=$(wait_window "^$1\$") || return 1
  activate "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_until 30 window_gone "$dialog" || { echo "the file dialog '$1' stays open"; return 1; }
}

start || exit 1
activate "$window"
xdotool key ctrl+r
render_into "$folder/out/resumed.png" "$size" queue-dialog.png || exit 1
queue=$(wait_window '^Render to Disk$') || exit 1
shot "$queue" queue-calculating.png || exit 1
[ "$(headers)" -eq 1 ] && [ ! -e "$folder/out/resumed.png" ] ||
  { echo "the job is not calculating (see $shots/queue-calculating.png)"; exit 1; }
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=
[ ! -e "$folder/out/resumed.png" ] || { echo "the job finished before Zt6 was killed; make it slower"; exit 1; }

# The second start takes the job up; the window shows it calculating. Paused from the window's menu, it is backed
# up, and the uninterrupted render of the same picture runs meanwhile; then the menu starts the job again.
start || exit 1
activate "$window"
xdotool key shift+F9
queue=$(wait_window '^Render to Disk$') || exit 1
shot "$queue" queue-resumed.png || exit 1
menu "$queue" p || exit 1
[ ! -e "$folder/out/resumed.png" ] || { echo "the job finished before the pause; make it slower"; exit 1; }
shot "$queue" queue-paused.png || exit 1
menu "$queue" b || exit 1
answer_file 'Backup Job' "$folder/out/job.zrj" || exit 1
# The backup is written after the dialog has gone: a busy machine takes a while.
wait_until 30 test -s "$folder/out/job.zrj" || { echo "no backup of the paused job"; exit 1; }
activate "$window"
xdotool key ctrl+r
render_into "$folder/out/whole.png" "$size" queue-dialog-second.png || exit 1
wait_files "$folder/out/whole.png" || exit 1
[ ! -e "$folder/out/resumed.png" ] || { echo "the paused job went on by itself"; exit 1; }
menu "$queue" s || exit 1
wait_files "$folder/out/resumed.png" || exit 1
cp "$folder/out/resumed.png" "$shots/queue-resumed-picture.png"
same_picture "$folder/out/resumed.png" "$folder/out/whole.png" 0 ||
  { echo "the resumed job's file is not that of the uninterrupted render (see $shots)"; exit 1; }
wait_until 20 queued 0 || { echo "finished jobs stay in the system folder"; exit 1; }

# Restore Job from the Add menu: the question names the job and its destination; $1 answers it.
restore() {
  menu "$queue" a r || return 1
  answer_file 'Restore Job' "$folder/out/job.zrj" || return 1
  question=$(wait_window '^Confirmation$') || return 1
  shot "$question" "queue-restore-question.png"
  activate "$question"
  xdotool key "$1"
  wait_until 30 window_gone "$question" || { echo "the question stays open after $1"; return 1; }
}
restore alt+n || exit 1
[ "$(headers)" -eq 0 ] || { echo "No at the question queued a job"; exit 1; }
written=$(stat -c '%y %s' "$folder/out/resumed.png")
restore alt+y || exit 1
wait_until 20 queued 1 || { echo "Yes at the question queued no job"; exit 1; }
shot "$queue" queue-restored.png || exit 1
# Started, the job would rewrite its file and, finished, leave the queue with its files.
sleep 1
[ "$(stat -c '%y %s' "$folder/out/resumed.png")" = "$written" ] && [ "$(headers)" -eq 1 ] ||
  { echo "the restored job did not stay paused"; exit 1; }
echo "The render queue takes its job up after Zt6 was killed; a backup comes back paused after Yes, No queues nothing"
