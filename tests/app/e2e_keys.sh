# Sourced by the end-to-end runs that drive the program with keys, after
# e2e_common.sh and once the window ($wid) is known: keys and text typed
# into the window.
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
