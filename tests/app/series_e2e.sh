#!/bin/sh
# Usage: series_e2e.sh <rutwise executable> <folder with the generated content>
# Runs the real program on the generated content with --debug: start-up
# lists the example points series from the archive with its events and reads
# its standings file from the home folder (one event done). From the main
# menu the keys Down, Down, Enter (Points Series), Down, Down, Enter (the
# series), Down, Down, Enter (Practice Next Event) start its second event on
# its track; a clean shutdown leaves the standings file as it was (practice
# records nothing).
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=200\ntrack=backyard\n' > "$home/config"
printf '1 2 3 4 5 6 7 \n' > "$home/example.series_standings"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --debug --lock-fps 30 &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$(dirname "$0")/e2e_keys.sh"
wait_for_resets 1
sed 's/^\[[0-9]*:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9]\] //' "$log" > "$dir/lines"
expected='series example.series (Backyard and Rabbit Hill Cup)
  event backyard (Round 1 Moto 1)
  event rabbithill (Round 1 Moto 2)
  event backyard (Round 2)
  event rabbithill (Round 3)'
last=0
echo "$expected" | while IFS= read -r want; do
    at=$(awk -v from="$last" -v want="$want" 'NR > from && $0 == want { print NR; exit }' "$dir/lines")
    [ -n "$at" ] || fail "missing or out of order: '$want'"
    last=$at
done
grep -q "Loading '.*rabbithill" "$log" && fail "rabbithill loaded before the series started"
sleep 1
press Down Down Return Down Down Return Down Down Return
wait_for_resets 2
grep -q "Loading '.*rabbithill" "$log" || fail "the series' second event did not load its track"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
grep -q 'Freeing memory (2)' "$log" || fail "no clean shutdown"
[ "$(cat "$home/example.series_standings")" = "1 2 3 4 5 6 7 " ] || fail "the standings file changed"
echo "series e2e passed"
