#!/bin/sh
# Usage: connect_e2e.sh <rutwise executable> <rutwise-server executable> <folder with the generated content>
# The real program under Xvfb with --connect races on a local rutwise-server
# (127.0.0.1 only): it contacts the server, loads the server's track from the
# join, starts racing on the server's clock and sends its states; on a clean
# shutdown it tells the server it left. Both ends know the password; neither
# log shows it.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$@"; fi
game=$1
server=$2
content=$3
. "$(dirname "$0")/../app/e2e_common.sh"
log=$home/lastlog.txt
server_pid=
stop_server() { [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null; server_pid=; }
trap 'stop_server; cleanup' EXIT
fail_both() { echo "server log:"; cat "$dir/server.log"; fail "$*"; }

mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=200\n' > "$home/config"
export RW_HOME="$content" XDG_DATA_HOME="$dir/xdg" HOME="$dir/xdg" SDL_AUDIODRIVER=dummy
echo 'sesame-7319' > "$dir/password"
"$server" --bind 127.0.0.1 --port 0 --track backyard --laps 1 --lobby 1 --gate-delay 3 \
    --password-file "$dir/password" > "$dir/server.log" &
server_pid=$!
i=0
until port=$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.log") && [ -n "$port" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail_both "the server did not start"
    sleep 0.1
done

"$game" --lock-fps 30 --connect "rutwise:127.0.0.1:$port" --password sesame-7319 &
pid=$!
wait_for() {  # file, pattern, what
    i=0
    until grep -q "$2" "$1" 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 400 ] && fail_both "$3"
        sleep 0.1
    done
}
wait_for "$log" 'Contacting server' "the game did not contact the server"
wait_for "$dir/server.log" '^Client 0 joined race 1 as rider 0$' "the game did not join the race"
wait_for "$log" 'Loading bikes\.\.\.done' "the server's track was not loaded"
wait_for "$dir/server.log" '^Race 1 starts with 1 riders$' "the race did not start"
wait_for "$log" '1 laps' "the game did not start racing"
wait_for "$dir/server.log" '^Client 0 sent its first state in race 1$' "no state arrived"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ $status -eq 0 ] || fail_both "exit status $status"
grep -q 'Writing config files' "$log" || fail_both "no clean shutdown"
wait_for "$dir/server.log" '^Client 0 left$' "the server did not hear the game leave"
! grep -q 'sesame' "$log" "$dir/server.log" || fail_both "a log shows the password"
echo "connect e2e passed"
