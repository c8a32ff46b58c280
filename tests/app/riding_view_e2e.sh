#!/bin/sh
# Usage: riding_view_e2e.sh <rutwise executable> <folder with the generated content>
# Runs the real program on rabbithill (--hidden-hud: nothing over the view):
# after the start-up reset the viewed rider (slot 0: a robot until the
# player starts a race) sits on the bike behind the gate, and the recorded
# frame shows the sky in
# the top band, earth and grass on the lower sides and the bike at the bottom
# centre. With --print-orientation, once the gate has dropped, holding the
# throttle key for 3 s moves the camera (p0, p2 of the "t=" lines).
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt
W=400 H=300

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=%d\nyres=%d\ntrack=rabbithill\n' $W $H > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --lock-fps 30 --record-video --print-orientation --hidden-hud > "$dir/video" &
pid=$!
# Our own window: other tests' windows share the X server.
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$(dirname "$0")/e2e_keys.sh"
i=0
until grep -q 'Max loading delay was ' "$log" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "the start-up race reset did not finish"
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
# The start-up main menu covers the view: Esc closes it (and lets the race
# clock run towards the gate drop).
sleep 0.5
press Escape
sleep 1

# The last whole frame recorded so far.
header=$(printf 'P6\n%d %d\n255\n' $W $H | wc -c)
frame=$((header + W * H * 3))
bytes=$(wc -c < "$dir/video")
frames=$((bytes / frame))
[ $frames -ge 1 ] || fail "no video frame of the riding view"
head -c $((frames * frame)) "$dir/video" | tail -c $((W * H * 3)) | od -An -v -tu1 -w3 > "$dir/pixels"
# One pixel a line (r g b), rows from the top. Boxes in percent of the frame.
awk -v W=$W -v H=$H '
    function inside(x, y, x0, x1, y0, y1) { return x >= x0 * W / 100 && x < x1 * W / 100 && y >= y0 * H / 100 && y < y1 * H / 100 }
    {
        x = (NR - 1) % W; y = int((NR - 1) / W); r = $1; g = $2; b = $3
        if (inside(x, y, 0, 100, 0, 15)) { sky++; if (b > r + 10 && b >= g) blue++ }
        # Low on either side, below the gate pads and above the hands.
        if (inside(x, y, 0, 15, 92, 96) || inside(x, y, 85, 100, 92, 96)) {
            ground++
            if ((r > b + 10 || g > b + 10)) earthy++
            colours[int(r / 16) "," int(g / 16) "," int(b / 16)] = 1
        }
        # The bike in front of the rider: whatever its graphics (the start-up
        # rider is a robot on a bike of any colour), it is not brown earth
        # or green grass.
        if (inside(x, y, 40, 60, 88, 100)) { centre++; if (!(r > b + 10 || g > b + 10)) bike++ }
    }
    END {
        n = 0; for (c in colours) n++
        printf "sky %d/%d blue, ground %d/%d earthy with %d colours, bottom centre %d/%d bike\n", blue, sky, earthy, ground, n, bike, centre
        if (blue < sky * 0.9) { print "FAIL: the top band is not sky"; exit 1 }
        if (earthy < ground * 0.9 || n < 5) { print "FAIL: the lower sides are not textured ground"; exit 1 }
        if (bike < centre * 0.15) { print "FAIL: no bike at the bottom centre"; exit 1 }
    }' "$dir/pixels" || fail "the riding view"

# The gate drops 13 to 15 s after the reset; then the throttle is held 3 s.
orientation() { sed -n 's/^\[[0-9:.]*\] t=\([0-9.]*\) p0=\([-0-9.]*\) p1=[-0-9.]* p2=\([-0-9.]*\) .*/\1 \2 \3/p' "$log"; }
i=0
until orientation | awk '$1 > 15.25 { found = 1 } END { exit !found }'; do
    i=$((i + 1))
    [ $i -gt 900 ] && fail "the race time did not pass the gate drop"
    sleep 0.1
done
# Another test's window may take the focus while ours runs: the hold is
# tried a second time, with the focus taken again, before the run fails.
moved=false
for attempt in 1 2; do
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    start=$(orientation | tail -n 1)
    xdotool keydown x
    sleep 3
    xdotool keyup x
    end=$(orientation | tail -n 1)
    echo "from $start to $end"
    if echo "$start $end" | awk '{ dx = $5 - $2; dz = $6 - $3; exit !(dx * dx + dz * dz > 9) }'; then
        moved=true
        break
    fi
done
$moved || fail "the throttle did not move the rider"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
echo "riding view e2e passed"
