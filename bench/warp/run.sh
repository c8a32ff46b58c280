#!/bin/sh
# Usage: bench/warp/run.sh <rutwise executable> <folder with the generated content> [seconds [skill [options...]]]
# The whole program racing robots with --warp (every frame credits 100
# ticks, nothing sleeps) under Xvfb, the program and the X server pinned to
# one core (RW_CORE, default 1). A private home folder holds the New Race
# settings: RW_ROBOTS robots (default 20) in the first gates of rabbithill,
# RW_LAPS laps (default 3), the given skill (Novice, Amateur or Expert;
# default Expert), an 800 x 600 window. New Race, Start; then the window of measurement runs
# from one console "fpshist" to the next: `seconds` of wall time (default
# 60) or until the leader has done the laps and --warp restarts the race,
# whichever comes first. The second histogram counts the frames of the
# window, each of them 100 ticks of 1/128 s, so the simulated time is the
# program's own count; the CPU time is the process's (every thread, llvmpipe's
# included) and the X server's, read from /proc at the two log lines.
# Prints the simulated seconds, the CPU seconds, their ratio, the frame rate
# and the load average. RW_PERF=file: the window is also sampled by perf
# (options RW_PERF_OPTIONS, default none) and the time split by library.
# RW_LOG=file: the program's log is kept there.
# Needs xvfb-run (or an X display to run on, unpinned X server), xdotool and
# taskset.
set -eu
core=${RW_CORE:-1}
if [ -z "${DISPLAY:-}" ]; then
    RW_WARP_OWN_X=1 exec taskset -c "$core" xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"
fi
game=$1
content=$2
seconds=${3:-60}
skill=${4:-Expert}
[ $# -ge 4 ] && shift 4 || shift $#
robots=${RW_ROBOTS:-20}
laps=${RW_LAPS:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/app/e2e_common.sh"
log=$home/lastlog.txt
# The console's frame-time histogram lines: "128=%d 64=%d ... 1=%d ".
histograms() { grep -c '^\[[0-9:.]*\] 128=[0-9]* 64=' "$log" 2>/dev/null || true; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The X server that xvfb-run started beside this script, when it did.
xvfb=
if [ -n "${RW_WARP_OWN_X:-}" ]; then
    for p in /proc/[0-9]*; do
        [ "$(cat "$p/comm" 2>/dev/null)" = Xvfb ] || continue
        [ "$(awk '{ print $4 }' "$p/stat" 2>/dev/null)" = "$PPID" ] && xvfb=${p#/proc/}
    done
fi
x_ticks() { if [ -n "$xvfb" ]; then cpu_ticks "$xvfb"; else echo 0; fi; }
# CPU ticks of the process and of its main thread, the X server's, the wall clock.
counters() { echo "$(cpu_ticks "$pid") $(cpu_ticks "$pid/task/$pid") $(x_ticks) $(date +%s.%N)"; }

case $skill in Novice | Amateur | Expert) ;; *) fail "skill '$skill': Novice, Amateur or Expert" ;; esac
[ "$robots" -ge 1 ] && [ "$robots" -le 40 ] || fail "RW_ROBOTS=$robots: 1 to 40"
[ "$laps" -ge 1 ] && [ "$laps" -le 50 ] || fail "RW_LAPS=$laps: 1 to 50"
mkdir -p "$home"
{
    printf 'video_mode=Windowed\nxres=800\nyres=600\ntrack=rabbithill\n'
    printf 'skill=%s\nlaps=%d\nminutes=0\nrecord=No\n' "$skill" "$laps"
    i=0
    while [ $i -lt 40 ]; do
        if [ $i -lt "$robots" ]; then printf 'slot%02d=Robot\n' $i; else printf 'slot%02d=Empty\n' $i; fi
        i=$((i + 1))
    done
} > "$home/config"

export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
taskset -c "$core" "$game" --warp "$@" &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$here/../../tests/app/e2e_keys.sh"
wait_for_resets 1
sleep 1
# New Race, Start: the settings' robots behind the gates. (The start-up race
# behind the menu has a thousand laps: --warp does not restart it.)
n=$(resets)
press Return Down Return
wait_for_resets $((n + 1))
grep -q '^\[[0-9:.]*\] Loading bikes' "$log" || fail "no bikes loaded"

# The console's fpshist shows the histogram in the log and clears it.
fpshist() {
    h=$(histograms)
    press t
    typed '/fpshist'
    press Return
    i=0
    until [ "$(histograms)" -gt "$h" ]; do
        i=$((i + 1))
        [ $i -gt 600 ] && fail "no frame-time histogram in the log"
        sleep 0.02
    done
}
fpshist
before=$(counters)
resets0=$(resets)
press Escape
if [ -n "${RW_PERF:-}" ]; then
    # shellcheck disable=SC2086
    perf record -q ${RW_PERF_OPTIONS:-} -p "$pid" -o "$RW_PERF" 2>/dev/null &
    perf_pid=$!
fi
# Until the time is up or the leader has done the laps (the reset --warp runs).
end=$(echo "$before" | awk -v s="$seconds" '{ printf "%.0f", $4 + s }')
while [ "$(date +%s)" -lt "$end" ] && [ "$(resets)" -eq "$resets0" ]; do sleep 0.1; done
fpshist
after=$(counters)
restarts=$(($(resets) - resets0))
if [ -n "${RW_PERF:-}" ]; then
    kill -TERM "$perf_pid"
    wait "$perf_pid" 2>/dev/null || true
fi
kill -TERM "$pid"
wait "$pid" || true
pid=
[ -n "${RW_LOG:-}" ] && cp "$log" "$RW_LOG"
hist=$(grep '^\[[0-9:.]*\] 128=[0-9]* 64=' "$log" | tail -n 1 | sed 's/^\[[0-9:.]*\] //')
echo "New Race: $robots robots, $skill, $laps laps on rabbithill; core $core; races restarted in the window: $restarts"
echo "$hist" | awk -v before="$before" -v after="$after" -v xvfb="$xvfb" -v hz="$(getconf CLK_TCK)" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    {
        split(before, b, " "); split(after, a, " ")
        cpu = a[1] - b[1]; main = a[2] - b[2]; x = a[3] - b[3]; wall = a[4] - b[4]
        for (i = 1; i <= NF; i++) { split($i, kv, "="); frames += kv[2] }
        if (frames < 1) { print "FAIL: no frames counted"; exit 1 }
        simulated = frames * 100 / 128
        printf "frames %d (100 ticks each): %.1f s simulated in %.1f s wall, %.1f fps\n", frames, simulated, wall, frames / wall
        printf "CPU: program %.2f s (main thread %.2f s)", cpu / hz, main / hz
        if (xvfb != "") printf ", X server %.2f s", x / hz
        printf "\n"
        printf "simulated / CPU: %.2f x (program)", simulated * hz / cpu
        if (xvfb != "") printf ", %.2f x (program and X server)", simulated * hz / (cpu + x)
        printf "; simulated / wall: %.2f x\n", simulated / wall
        printf "CPU per frame: %.1f ms (program)\n", cpu * 1000 / hz / frames
        printf "load average %s\n", load
    }'
if [ -n "${RW_PERF:-}" ]; then
    echo "perf: share of the program's samples by library"
    perf report -i "$RW_PERF" --stdio --no-children -g none --sort dso 2>/dev/null | grep -E '^ +[0-9]' | head -n 12
    # With call graphs (RW_PERF_OPTIONS="--call-graph dwarf -F 200"): the
    # frame's stages, each with all it calls. Samples in llvmpipe's compiled
    # shaders have no callers to unwind; they belong to drawing.
    perf report -i "$RW_PERF" --stdio --children -g none --sort symbol 2>/dev/null | awk '
        BEGIN {
            n = split("run_frame run_tick race_view_draw hook_draw_menu draw_hud end_frame program_sound_frame app_race_reset", order, " ")
            name["run_frame"] = "the frame loop (callers unwound)"
            name["run_tick"] = "ticks"
            name["race_view_draw"] = "the scene drawn"
            name["hook_draw_menu"] = "menus drawn"
            name["draw_hud"] = "the HUD drawn"
            name["end_frame"] = "present"
            name["program_sound_frame"] = "sounds"
            name["app_race_reset"] = "race restarts"
        }
        /^ +[0-9.]+%/ { if ($4 in name && !($4 in seen)) seen[$4] = $1 }
        END {
            if (seen["run_tick"] + 0 < 1) exit
            print "perf: share of the samples by stage (with all it calls)"
            for (i = 1; i <= n; i++) if (order[i] in seen) printf "    %8s  %s\n", seen[order[i]], name[order[i]]
        }'
fi
