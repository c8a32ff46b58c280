#!/bin/sh
# Usage: track_camera_e2e.sh <rutwise executable> <folder with the generated content>
# Rabbithill seen from its first track camera (console "/togglespy", Tab to
# the track cameras, "1"), once with the track's billboards and once with an
# empty "billboards" file in the home folder: the two frames differ where
# trees and banners stand, in their greens and banner colours.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt
W=400 H=300
header=$(printf 'P6\n%d %d\n255\n' $W $H | wc -c)
frame=$((header + W * H * 3))

# One run: the view of track camera 1 into $dir/pixels.$1 (r g b a line).
view() {
    rm -f "$log" "$dir/video"
    # The same settings each run (the spy mode toggled below is saved at exit).
    printf 'video_mode=Windowed\nxres=%d\nyres=%d\ntrack=rabbithill\n' $W $H > "$home/config"
    "$game" --lock-fps 30 --record-video --hidden-hud > "$dir/video" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
    . "$(dirname "$0")/e2e_keys.sh"
    wait_for_resets 1
    sleep 0.5
    press Escape t
    sleep 0.3
    typed '/togglespy'
    press Return
    if [ "$1" = keyed ]; then
        # Key-frame playback over the track-camera view: one key high above
        # the track, turned a quarter turn about x.
        typed '/readkeys sky'
        press Return
        typed '/togglekeycam'
        press Return
    fi
    sleep 0.3
    press Escape Tab Tab 1
    sleep 1.5
    bytes=$(wc -c < "$dir/video")
    frames=$((bytes / frame))
    [ $frames -ge 1 ] || fail "no video frame"
    head -c $((frames * frame)) "$dir/video" | tail -c $((W * H * 3)) | od -An -v -tu1 -w3 > "$dir/pixels.$1"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ $status -eq 0 ] || fail "exit status $status"
    grep -q 'Loading billboards' "$log" || fail "no billboards loaded"
}

mkdir -p "$home"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
view with
# The home folder comes first in the search: an empty file hides the track's.
mkdir -p "$home/rabbithill"
: > "$home/rabbithill/billboards"
view without

# Pixels that changed, and how many of those are greens of the trees and
# bushes or the banners' reds, whites and blues.
paste -d ' ' "$dir/pixels.with" "$dir/pixels.without" | awk -v W=$W -v H=$H '
    {
        r = $1; g = $2; b = $3; d = ($1 - $4) ^ 2 + ($2 - $5) ^ 2 + ($3 - $6) ^ 2
        if (d < 24 * 24) next
        changed++
        if (g > r && g >= b - 10) green++
        else if (r > g + 40 && r > b + 40) banner++
        else if (r > 200 && g > 200 && b > 200) banner++
        else if (b > r + 40) banner++
    }
    END {
        printf "%d pixels changed: %d green, %d banner colours\n", changed, green, banner
        if (changed < W * H / 200) { print "FAIL: the billboards do not show"; exit 1 }
        if (green + banner < changed * 0.6) { print "FAIL: the change is not in tree and banner colours"; exit 1 }
    }' || fail "the track camera view"

# The console's key-frame playback takes over the track-camera view.
rm -f "$home/rabbithill/billboards"
mkdir -p "$home/keycam"
printf '2048 400 2048 -0.7071 0 0 0.7071 60 0\n' > "$home/keycam/sky"
view keyed
grep -q 'Camera keys updated' "$log" || fail "the camera keys were not read"
paste -d ' ' "$dir/pixels.with" "$dir/pixels.keyed" | awk -v W=$W -v H=$H '
    { if (($1 - $4) ^ 2 + ($2 - $5) ^ 2 + ($3 - $6) ^ 2 >= 24 * 24) changed++ }
    END {
        printf "%d pixels changed by the key-frame camera\n", changed
        if (changed < W * H * 0.3) { print "FAIL: the key-frame camera does not show"; exit 1 }
    }' || fail "the key-frame camera view"
echo "track camera e2e passed"
