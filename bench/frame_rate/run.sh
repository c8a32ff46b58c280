#!/bin/sh
# Usage: bench/frame_rate/run.sh <rutwise executable> <folder with the generated content> [seconds [options...]]
# The whole program at 800 x 600 with 40 robots behind the gates of
# rabbithill, seen down the row from a key-frame camera (the view of
# BM_WorldFrame), the race's ticks running before the gate drops. Every
# buffer swap is timed by a preloaded clock (swap_clock.c), so the frame
# times are the real loop's: ticks, drawing, HUD and swap. Prints the frame
# count, median and 95th percentile frame time, the frames longer than a
# credited step may be (0.125 s: ticks dropped), the CPU time per frame of
# the main thread and of the whole process (llvmpipe's threads included)
# and the load average. On a shared machine the wall clock follows the
# load; the CPU times do not, and with "--lock-fps 30" among the options
# every frame credits the same 1/30 s of ticks. Needs an X display (or
# runs itself under xvfb-run), xdotool and a C compiler.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
seconds=${3:-8}
[ $# -ge 3 ] && shift 3 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
home=$dir/xdg/Rutwise
log=$home/lastlog.txt
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && tail -20 "$log"; exit 1; }
resets() { grep -c 'Max loading delay was ' "$log" 2>/dev/null || true; }
wait_for_resets() {
    i=0
    until [ "$(resets)" -ge "$1" ]; do
        i=$((i + 1))
        [ $i -gt 1200 ] && fail "race reset $1 did not finish"
        sleep 0.1
    done
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
main_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }

cc -shared -fPIC -O2 -o "$dir/swap_clock.so" "$here/swap_clock.c" -ldl

mkdir -p "$home/keycam"
{
    printf 'video_mode=Windowed\nxres=800\nyres=600\ntrack=rabbithill\nmessage_lines=0\n'
    i=0
    while [ $i -lt 40 ]; do
        printf 'slot%02d=Robot\n' $i
        i=$((i + 1))
    done
} > "$home/config"
# From behind and above the end of the row, looking down it: yaw about the
# vertical, then pitch (the console's key-frame rotation).
awk 'BEGIN {
    ex = 1527; ey = 40; ez = 2550; ax = 1547; ay = 28; az = 2490
    dx = ax - ex; dy = ay - ey; dz = az - ez
    yaw = atan2(-dx, -dz); pitch = atan2(dy, sqrt(dx * dx + dz * dz))
    hy = yaw / 2; hp = pitch / 2
    printf "%f %f %f %f %f %f %f 60 0\n", ex, ey, ez, cos(hy) * sin(hp), sin(hy) * cos(hp), -sin(hy) * sin(hp), cos(hy) * cos(hp)
}' > "$home/keycam/row"

export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
RW_SWAP_LOG="$dir/swaps" LD_PRELOAD="$dir/swap_clock.so" "$game" "$@" &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$here/../../tests/app/e2e_keys.sh"
wait_for_resets 1
sleep 1
# New Race, Start: the settings' 40 robots behind the gates.
press Return Down Return
wait_for_resets 2
grep -q '^\[[0-9:.]*\] Loading bikes' "$log" || fail "no bikes loaded"
press t
sleep 0.3
typed '/readkeys row'
press Return
typed '/togglekeycam'
press Return
sleep 0.3
press Escape Tab Tab
sleep 2
[ -s "$dir/swaps" ] || fail "no buffer swaps timed (is the program linked to SDL2 dynamically?)"
first=$(wc -l < "$dir/swaps")
cpu0=$(cpu_ticks)
main0=$(main_ticks)
# RW_PERF=file: the window is also sampled by perf (call graphs) into that file.
if [ -n "${RW_PERF:-}" ]; then perf record -q ${RW_PERF_OPTIONS:--g} -p "$pid" -o "$RW_PERF" -- sleep "$seconds" 2>/dev/null; else sleep "$seconds"; fi
last=$(wc -l < "$dir/swaps")
cpu1=$(cpu_ticks)
main1=$(main_ticks)
kill -TERM "$pid"
wait "$pid" || true
pid=
hz=$(getconf CLK_TCK)
sed -n "$((first)),$((last))p" "$dir/swaps" | awk -v cpu=$((cpu1 - cpu0)) -v main=$((main1 - main0)) -v hz="$hz" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    NR > 1 { d[n++] = ($1 - prev) / 1e6 }
    { prev = $1 }
    END {
        if (n < 2) { print "FAIL: too few frames"; exit 1 }
        # Insertion sort: a few hundred frames.
        for (i = 1; i < n; i++) { v = d[i]; for (j = i - 1; j >= 0 && d[j] > v; j--) d[j + 1] = d[j]; d[j + 1] = v }
        for (i = 0; i < n; i++) { total += d[i]; if (d[i] > 125) dropped++ }
        median = n % 2 ? d[int(n / 2)] : (d[n / 2 - 1] + d[n / 2]) / 2
        p95 = d[int(0.95 * (n - 1) + 0.5)]
        printf "frames %d in %.2f s: %.1f fps\n", n, total / 1000, n * 1000 / total
        printf "frame time median %.1f ms, p95 %.1f ms, longest %.1f ms\n", median, p95, d[n - 1]
        printf "frames above 0.125 s (ticks dropped): %d\n", dropped + 0
        printf "CPU time per frame: main thread %.1f ms, all threads %.1f ms\n", main * 1000 / hz / n, cpu * 1000 / hz / n
        printf "load average %s\n", load
    }'
