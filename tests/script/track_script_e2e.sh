#!/bin/sh
# Usage: track_script_e2e.sh <rutwise executable> <folder with the generated content>
# The real program on backyard: the track's script runs at the reset (its
# greeting in the log), its handlers run every tick and frame for a few
# seconds of riding without a single script error, and the program shuts
# down cleanly.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/../app/e2e_common.sh"
log=$home/lastlog.txt

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=200\ntrack=backyard\n' > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --lock-fps 30 &
pid=$!
timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' >/dev/null || fail "no window"
wait_for_resets 1
grep -q 'Backyard track script running' "$log" || fail "the track script did not run"
sleep 3
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
grep -q 'Writing config files' "$log" || fail "no clean shutdown"
if grep -q 'javascript error' "$log"; then fail "script errors in the log"; fi
echo "track script e2e passed"
