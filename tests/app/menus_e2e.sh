#!/bin/sh
# Usage: menus_e2e.sh <rutwise executable> <folder with the generated content> <png_probe executable>
# The game played from its own screens: from a fresh start the main menu's
# New Race, its track chooser ("Backyard") and Start begin a race on the
# compact track; the pause key and a screenshot; the console key, two
# commands typed with Enter, Esc and a second screenshot, which shows the
# frame-rate line at the top left; the track info file and the settings
# written at exit.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
content=$2
probe=$3
. "$(dirname "$0")/e2e_common.sh"
log=$home/lastlog.txt

mkdir -p "$home"
# A window the X server can show; no message lines on the HUD (backyard's
# track script greets the player at the top left, where the FPS line is
# measured); everything else is the defaults.
printf 'video_mode=Windowed\nxres=640\nyres=480\nmessage_lines=0\n' > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
"$game" --lock-fps 30 &
pid=$!
wid=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Rutwise$' | head -n 1) || fail "no window"
. "$(dirname "$0")/e2e_keys.sh"
wait_for_resets 1
sleep 1

# New Race, Track, the first entry ("Backyard"), Start.
press Return Down Down Return Down Down Return Down Return
wait_for_resets 2
grep -q '^\[[0-9:.]*\] Loading statues' "$log" || fail "no loading steps"
sleep 1
press Pause s
wait_for_file "$home/screenshot001.png"
# The console: two commands, then back to riding and a second screenshot.
press t
sleep 0.3
typed '/togglefps'
press Return
typed '/savetrackinfo'
press Return
sleep 0.3
press Escape
sleep 0.5
press s
wait_for_file "$home/screenshot002.png"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail "exit status $status"

grep -q 'FPS display ON' "$log" || fail "no 'FPS display ON'"
grep -q 'Track info saved to backyard.trackinfo' "$log" || fail "no track info message"
grep -qx 'dir=backyard' "$home/backyard.trackinfo" || fail "trackinfo lacks dir=backyard"
grep -Eqx 'hash=[0-9a-f]{40}' "$home/backyard.trackinfo" || fail "trackinfo lacks the hash"
grep -qx 'draw_fps=1' "$home/config" || fail "config lacks draw_fps=1"
grep -qx 'track=backyard' "$home/config" || fail "config lacks track=backyard"
# The frame-rate line: white text at the top left that the first shot lacks.
before=$("$probe" "$home/screenshot001.png" 0 0 120 14 120)
after=$("$probe" "$home/screenshot002.png" 0 0 120 14 120)
[ "$after" -gt $((before + 20)) ] || fail "no FPS line at the top left ($before -> $after white pixels)"
# "Paused", centred a line below the middle, on both shots.
paused=$("$probe" "$home/screenshot001.png" 280 250 360 272 120)
[ "$paused" -gt 20 ] || fail "no 'Paused' label ($paused white pixels)"
echo "menus e2e passed"
