#!/bin/sh
# Usage: editor_e2e.sh <rutwise executable> <folder with the generated content>
# The track editor in the real program: `--editor --track backyard` in a
# 640 x 480 window. Esc and Tab reach the editor view; "s" saves the track
# into the home folder's "backyard/" (A); two drags raise two hills, "Tilemap
# Edit" chosen in the panel paints the ground, "s" (B); Backspace, "s" (C);
# Backspace, "s" (D). B differs from A, C from both; D is A again but for
# the tile map (tiles are not undone); every save gives "terrain.png" a new
# file. Restarted on C, "s" writes C's ground again.
set -eu
# The pointer is one for the whole X server: the run takes a server of its own,
# so that other tests' windows, mapped over ours at any moment, never meet its
# clicks and drags.
if [ -z "${RW_EDITOR_E2E_OWN_X:-}" ]; then
    RW_EDITOR_E2E_OWN_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh "$0" "$@"
fi
game=$1
content=$2
app=$(cd "$(dirname "$0")/../app" && pwd)
. "$app/e2e_common.sh"
log=$home/lastlog.txt
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
track=$home/backyard
ground="terrain.hf terrain.png shading.ppm shadingx2.ppm edinfo"

start() {
    mkdir -p "$home"
    rm -f "$log"
    printf 'video_mode=Windowed\nxres=640\nyres=480\n' > "$home/config"
    "$game" --lock-fps 30 --editor --track backyard &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
    . "$app/e2e_keys.sh"
    wait_for_resets 1
    sleep 0.5
    press Escape Tab
}

stop() {
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ $status -eq 0 ] || fail "exit status $status"
}

inode() { stat -c %i "$1" 2>/dev/null || echo none; }

# save <name>: "s", then waits for the last file of the save to be replaced
# and keeps a copy of the files in $dir/<name>.
save() {
    before=$(inode "$track/edinfo")
    png=$(inode "$track/terrain.png")
    press s
    i=0
    until [ "$(inode "$track/edinfo")" != "$before" ]; do
        i=$((i + 1))
        [ $i -gt 150 ] && fail "save $1 wrote no edinfo"
        sleep 0.1
    done
    sleep 0.3  # the old files kept until every new one is in place go last
    [ "$(inode "$track/terrain.png")" != "$png" ] || fail "save $1 did not replace terrain.png"
    mkdir -p "$dir/$1"
    cp "$track"/* "$dir/$1/"
    ! ls "$track" | grep -Eq '\.old$|\.[A-Za-z0-9]{6}$' || fail "save $1 left temporary files"
}

# drag <x> <y>: the left button held over the ground for a second while moving a little.
drag() {
    focus
    xdotool windowraise "$wid"  # other tests' windows stand at the same place: the pointer must meet ours
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.5
    xdotool mousemove --window "$wid" "$(($1 + 4))" "$(($2 + 3))"
    sleep 0.5
    xdotool mouseup 1
    sleep 0.3
}

click() {
    focus
    xdotool windowraise "$wid"
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}

same() { cmp -s "$dir/$1/$3" "$dir/$2/$3"; }

start
save A
for f in $ground tilemap; do [ -f "$dir/A/$f" ] || fail "A has no $f"; done
drag 320 165
drag 320 315
# The panel's rows are 12 pixels from y = 2: "Tilemap Edit" is the 15th.
click 40 176
drag 500 240
save B
press BackSpace
save C
press BackSpace
save D
stop

same A B terrain.png && fail "B's hills are not in terrain.png"
same A B tilemap && fail "B's paint is not in the tile map"
same A C terrain.png && fail "C lost the first hill"
same B C terrain.png && fail "C still has the second hill"
same B C tilemap || fail "the undo changed the tile map"
for f in $ground; do same A D "$f" || fail "D differs from A in $f"; done
same B D tilemap || fail "D's tile map is not B's"
for f in $(ls "$dir/A"); do
    case " $ground tilemap " in *" $f "*) ;; *) same A D "$f" || fail "D differs from A in $f" ;; esac
done

# Restarted on C: the save writes C's ground again.
rm -rf "$track"
mkdir -p "$track"
cp "$dir/C"/* "$track/"
start
save E
stop
for f in terrain.png tilemap shadingx2.ppm; do same C E "$f" || fail "restarted on C, $f changed"; done
echo "editor e2e passed"
