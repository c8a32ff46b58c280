# Sourced by the end-to-end runs that drive the program with keys, after
# e2e_common.sh and once the window ($wid) is known: waiting for race resets
# in the log ($log) and for files, and keys and text typed into the window.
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
# Other tests' windows come and go on the same X server: every key waits
# until the game's window has the focus again.
focus() {
    i=0
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; do
        xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid" 2>/dev/null || true
        i=$((i + 1))
        [ $i -gt 100 ] && fail "the window does not take the focus"
        sleep 0.1
    done
}
press() {
    for k in "$@"; do
        focus
        xdotool key "$k"
        sleep 0.15
    done
}
typed() {
    focus
    xdotool type --delay 60 "$1"
}
