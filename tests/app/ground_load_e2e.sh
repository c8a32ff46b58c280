#!/bin/sh
# Usage: ground_load_e2e.sh <rutwise executable> <folder with the generated content>
# Runs the real program onto rabbithill twice, with the ground's options on
# the command line: the software build method by default, then the
# framebuffer-object method from the settings file, each with the ground's
# loading steps and (with --debug) its verbose lines in the log.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy

# run <settings lines> <expected lines...>: starts the game, waits for the
# track load, checks each expected line, then ends it.
run() {
    mkdir -p "$home"
    rm -f "$log"
    printf 'video_mode=Windowed\nxres=320\nyres=200\ntrack=rabbithill\n%s' "$1" > "$home/config"
    shift
    "$game" --lock-fps 30 --debug --detail 0.5 --ground-texture-detail 2 --novertexarrays \
        --max-detail-distance 100 --lod-scale 2 --lod-bias 1 &
    pid=$!
    i=0
    until grep -q 'Max loading delay was ' "$log" 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 600 ] && fail "the start-up race reset did not finish"
        kill -0 "$pid" 2>/dev/null || fail "the program ended"
        sleep 0.1
    done
    sleep 0.5  # a few frames with the ground's tick
    sed 's/^\[[0-9]*:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9]\] //' "$log" > "$dir/lines"
    for want in "$@"; do
        grep -qx -- "$want" "$dir/lines" || fail "missing: '$want'"
    done
    grep -q '^Bad arg' "$dir/lines" && fail "an option was refused"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ $status -eq 0 ] || fail "exit status $status"
}

run '' 'Terrain texture rendering with TexSubImage' 'Creating LOD textures'
grep -Eq '^[0-9]+ bytes texture memory used after low detail ground textures$' "$dir/lines" ||
    fail "no ground texture memory line"
grep -q 'Creating low detail textures' "$dir/lines" && fail "shading textures with the software method"

run 'render_texture=Hardware/Direct
' 'Terrain texture rendering with framebuffer objects' 'Creating low detail textures' \
    '6x6 low detail textures needed for 2049x2049 field' 'Creating LOD textures'
echo "ground load e2e passed"
