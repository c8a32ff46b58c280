#!/bin/sh
# Usage: record_audio_e2e.sh <rutwise executable> <folder with the generated content> <record|nosound>
# record: the real program records its mix with --record-audio while the
# player rides: 1380 bytes for every race step, no header, not silent, and
# the file complete once "Closing audio" is logged. nosound: --nosound opens
# no audio device at all.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
mode=$3
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt
out=$dir/mix.raw

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=200\ntrack=backyard\n' > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
if [ "$mode" = record ]; then
    "$game" --lock-fps 30 --record-audio "$out" &
else
    "$game" --lock-fps 30 --nosound &
fi
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
wait_for_resets 1
sleep 0.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key Escape
xdotool keydown x
sleep 2
xdotool keyup x
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
grep -q 'Writing config files' "$log" || fail "no clean shutdown"

if [ "$mode" = nosound ]; then
    grep -q 'Opening' "$log" && fail "--nosound opened an audio device"
    [ -e "$out" ] && fail "a recording without --record-audio"
    echo "nosound e2e passed"
    exit 0
fi
grep -q 'Opening readback audio\.\.\.$' "$log" || fail "the recording device was not opened"
grep -q 'Closing audio$' "$log" || fail "audio was not closed"
[ -f "$out" ] || fail "no recording"
size=$(wc -c < "$out")
[ "$size" -gt 0 ] || fail "the recording is empty"
[ $((size % 1380)) -eq 0 ] || fail "$size bytes is not a whole number of race steps"
# Not silent: bytes away from the centre value 128.
loud=$(od -An -v -tu1 "$out" | tr -s ' ' '\n' | awk '$1 != "" && ($1 < 118 || $1 > 138) { n++ } END { print n + 0 }')
[ "$loud" -gt 1000 ] || fail "the recording is (nearly) silent: $loud loud bytes of $size"
echo "record-audio e2e passed: $size bytes, $((size / 1380)) race steps, $loud loud bytes"
