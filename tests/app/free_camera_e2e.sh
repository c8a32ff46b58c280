#!/bin/sh
# Usage: free_camera_e2e.sh <rutwise executable> <folder with the generated content>
# Rabbithill from the free camera (Tab to the track cameras, "0"): the eye
# starts behind and above the viewed bike (a robot at the gate), the frame
# shows textured ground around the bike in the middle; holding the throttle
# key flies the camera in, so the bike fills more of the middle.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt
W=400 H=300
header=$(printf 'P6\n%d %d\n255\n' $W $H | wc -c)
frame=$((header + W * H * 3))

# The last whole frame recorded so far into $dir/pixels.$1 (r g b a line).
last_frame() {
    bytes=$(wc -c < "$dir/video")
    frames=$((bytes / frame))
    [ $frames -ge 1 ] || fail "no video frame"
    head -c $((frames * frame)) "$dir/video" | tail -c $((W * H * 3)) | od -An -v -tu1 -w3 > "$dir/pixels.$1"
}

# Earthy ground (brown or green) in the lower band, and in the middle box
# the share of pixels that are neither ground nor sky: the bike.
measure() {
    awk -v W=$W -v H=$H '
        function inside(x, y, x0, x1, y0, y1) { return x >= x0 * W / 100 && x < x1 * W / 100 && y >= y0 * H / 100 && y < y1 * H / 100 }
        {
            x = (NR - 1) % W; y = int((NR - 1) / W); r = $1; g = $2; b = $3
            earthy = r > b + 10 || g > b + 10
            if (inside(x, y, 0, 100, 85, 100)) {
                ground++; if (earthy) brown++
                colours[int(r / 16) "," int(g / 16) "," int(b / 16)] = 1
            }
            if (inside(x, y, 45, 55, 40, 60)) { centre++; if (!earthy && !(b > r + 10 && b >= g)) bike++ }
        }
        END {
            n = 0; for (c in colours) n++
            printf "%d %d %d %d %d\n", brown, ground, n, bike, centre
        }' "$1"
}

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=%d\nyres=%d\ntrack=rabbithill\n' $W $H > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --lock-fps 30 --record-video --hidden-hud > "$dir/video" &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$(dirname "$0")/e2e_keys.sh"
wait_for_resets 1
sleep 0.5
press Escape Tab Tab 0
sleep 1.5
last_frame start
set -- $(measure "$dir/pixels.start")
echo "free camera: ground $1/$2 earthy with $3 colours, middle $4/$5 bike"
[ "$1" -ge $(($2 * 9 / 10)) ] && [ "$3" -ge 5 ] || fail "the lower band is not textured ground"
[ "$4" -ge $(($5 / 40)) ] || fail "no bike in the middle"
start_bike=$4

# Fly in: the throttle held for a second, again (up to four times) while
# the bike has not grown: a loaded machine draws few frames a second, and
# another test's window may take the focus (it is taken again first). The
# camera stops 2 ft short of the bike, so holding longer never loses it.
flown=false
for attempt in 1 2 3 4; do
    focus
    xdotool keydown x
    sleep 1
    xdotool keyup x
    sleep 1
    last_frame near
    set -- $(measure "$dir/pixels.near")
    echo "flown in ($attempt): middle $4/$5 bike"
    if [ "$4" -gt $((start_bike * 3 / 2)) ]; then
        flown=true
        break
    fi
done
$flown || fail "the free camera did not fly towards the bike"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"
echo "free camera e2e passed"
