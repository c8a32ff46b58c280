# Sourced by the end-to-end runs of the program: a temporary folder with the
# home folder inside ($dir, $home), removed at exit after the program ($pid,
# when still running) is killed, `fail`, which shows the log's tail, and
# waiting for race resets in the log ($log) and for files.
dir=$(mktemp -d)
home=$dir/xdg/Rutwise
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$home/lastlog.txt" ] && tail -40 "$home/lastlog.txt"; exit 1; }
resets() { grep -c 'Max loading delay was ' "$log" 2>/dev/null || true; }
wait_for_resets() {
    i=0
    until [ "$(resets)" -ge "$1" ]; do
        i=$((i + 1))
        [ $i -gt 1200 ] && fail "race reset $1 did not finish"
        sleep 0.1
    done
}
wait_for_file() {
    i=0
    until [ -f "$1" ]; do
        i=$((i + 1))
        [ $i -gt 150 ] && fail "no $1"
        sleep 0.1
    done
}
