#!/bin/sh
# Usage: warp_e2e.sh <rutwise executable> <folder with the generated content>
# The real program with --warp racing two robots over two laps of rabbithill,
# run by the warp benchmark (bench/warp/run.sh): New Race, Start; every frame
# runs 100 ticks, nothing waits for the clock, and once the leader has done
# the laps the race restarts by itself. The benchmark's window ends at that
# restart; the frames it counted (the console's fpshist) must hold at least
# half a minute of racing: the restart came at the race's end, not at once
# (the window opens a second or so after the start, minutes of racing at
# --warp speed on a fast machine).
set -eu
bench=$(cd "$(dirname "$0")/../../bench/warp" && pwd)/run.sh
out=$(RW_ROBOTS=2 RW_LAPS=2 RW_CORE=0 sh "$bench" "$1" "$2" 150 Expert 2>&1) || { echo "$out"; exit 1; }
echo "$out"
echo "$out" | grep -q 'races restarted in the window: [1-9]' || { echo "FAIL: the race did not restart"; exit 1; }
simulated=$(echo "$out" | sed -n 's/^frames [0-9]* (100 ticks each): \([0-9.]*\) s simulated.*/\1/p')
[ -n "$simulated" ] || { echo "FAIL: no simulated time"; exit 1; }
awk -v s="$simulated" 'BEGIN { exit !(s >= 30) }' || { echo "FAIL: the race restarted after $simulated s"; exit 1; }
