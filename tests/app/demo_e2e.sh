#!/bin/sh
# Usage: demo_e2e.sh <rutwise executable> <folder with the generated content>
# Runs the real program with a demo file on the command line: the demo plays
# on its own track ("backyard", though the settings name "rabbithill") with
# nobody riding here, and a demo cut inside its last record (as a crash or a
# kill leaves it) plays to its last complete record; clean shutdown.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt

byte() { printf "\\$(printf %03o "$1")"; }
le32() { byte $(($1 % 256)); byte $(($1 / 256 % 256)); byte $(($1 / 65536 % 256)); byte 0; }
# One rider standing at the middle of the track, upright; a states record of
# one entry every 16 ticks up to tick 320 (lengths 44, then 44 XOR 44 = 0).
state() {
    printf '\377\377\177\000\000\040\377\377\177'            # frame position
    printf '\377\377\000\200\000\200\000\200'                # frame orientation
    printf '\177\377\376\000\200\000\200\000\200'            # steering, swing arm, fork, rider offset
    printf '\377\377\000\200\000\200\000\200\177\177\000\000\000'  # rider orientation, wheels, controls, engine
}
demo=$dir/cut.rwdemo
{
    printf 'RW06 1 0 1 1792\nbackyard\ncrf250(2008)||||\n7\nDemo\n\n'
    t=0
    while [ $t -le 320 ]; do
        if [ $t -eq 0 ]; then le32 44; else le32 0; fi
        le32 $t; byte 1
        byte 0; le32 $t; state
        t=$((t + 16))
    done
} > "$dir/whole.rwdemo"
size=$(wc -c < "$dir/whole.rwdemo")
head -c $((size - 20)) "$dir/whole.rwdemo" > "$demo"

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=200\ntrack=rabbithill\n' > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --lock-fps 30 "$demo" &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
wait_for_resets 1
grep -q "Playing demo '$demo': 1 riders on 'backyard'" "$log" || fail "the demo is not played on its track"

# Esc closes the main menu; the race runs and the demo plays to its end.
sleep 0.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key Escape
i=0
until grep -q "Demo '$demo' ends after its record of tick" "$log" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "the demo never reached its end"
    sleep 0.1
done
grep -q "Demo '$demo' ends after its record of tick 304\$" "$log" || fail "the cut demo did not play to its last whole record"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
grep -q 'Writing config files' "$log" || fail "no clean shutdown"
echo "demo e2e passed"
