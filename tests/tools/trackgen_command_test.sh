#!/bin/sh
# Usage: trackgen_command_test.sh <rutwise-trackgen executable>
# The command as a player runs it: bad arguments get the usage line and
# status 2; a track goes into the home folder by default; an existing track
# is kept unless --force; an unwritable place leaves nothing behind.
set -u
tool=$1
dir=$(mktemp -d)
trap 'chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Bad arguments: status 2 and the usage line.
for args in "" "--seed 1" "a b" "t --size 600" "t --size" "t --style indoor" "t --seed -1" "t --seed 12x" \
            "t --seed 99999999999" "t --length 10" "t --length" "t --frobnicate" "a/b" ".." "../up" "-" \
            "RabbitHill" "t --out" "t --picture"; do
    # shellcheck disable=SC2086
    "$tool" $args >"$dir/out" 2>"$dir/err" </dev/null
    status=$?
    [ $status -eq 2 ] || fail "'$args' gave status $status"
    grep -q '^usage: rutwise-trackgen NAME' "$dir/err" || fail "'$args' printed no usage line"
done
"$tool" "" >/dev/null 2>"$dir/err"
[ $? -eq 2 ] || fail "an empty name was taken"
grep -q 'empty' "$dir/err" || fail "an empty name was refused without saying why"

# By default the track lands in the home folder's track area.
export XDG_DATA_HOME="$dir/xdg" HOME="$dir"
"$tool" arena --style stadium --seed 5 --picture "$dir/arena.png" >"$dir/out" 2>"$dir/err" || {
    cat "$dir/err"; fail "the stadium track was not made"; }
for f in terrain.hf tileinfo timing_gates lines_novice lines_amateur lines_expert statues billboards flaggers \
         cameras lighting map.png shadows.pgm desc; do
    [ -f "$dir/xdg/Rutwise/arena/$f" ] || fail "no $f"
done
grep -q '^Lap length: [0-9]* ft' "$dir/out" || fail "no lap length reported"
grep -q '^Features: .*berm' "$dir/out" || fail "no features reported"
grep -q "^Written to $dir/xdg/Rutwise/arena" "$dir/out" || fail "where it went is not reported"
[ "$(head -c 4 "$dir/arena.png" | tail -c 3)" = "PNG" ] || fail "no course picture"
[ -z "$(ls -A "$dir/xdg/Rutwise" | grep -v '^arena$')" ] || fail "something besides the track was left"

# An existing track is kept unless --force.
before=$(cksum < "$dir/xdg/Rutwise/arena/timing_gates")
"$tool" arena --style stadium --seed 6 >/dev/null 2>"$dir/err"
[ $? -eq 1 ] || fail "an existing track was not refused"
grep -q 'already exists' "$dir/err" || fail "the refusal does not say why"
[ "$(cksum < "$dir/xdg/Rutwise/arena/timing_gates")" = "$before" ] || fail "the refused run changed the track"
"$tool" arena --style stadium --seed 6 --force >/dev/null 2>"$dir/err" || fail "--force did not replace"
[ "$(cksum < "$dir/xdg/Rutwise/arena/timing_gates")" != "$before" ] || fail "--force kept the old track"
[ -z "$(ls -A "$dir/xdg/Rutwise" | grep -v '^arena$')" ] || fail "the old track was left beside the new"

# An unwritable output folder: a clear error, nothing half-written.
mkdir "$dir/locked"
chmod a-w "$dir/locked"
if [ -w "$dir/locked" ]; then
    echo "running as a user who may write anywhere: using a path under a file instead"
    touch "$dir/file"
    out="$dir/file/sub"
else
    out="$dir/locked"
fi
"$tool" blocked --style stadium --out "$out" >/dev/null 2>"$dir/err"
[ $? -eq 1 ] || fail "an unwritable folder was not reported"
grep -q "can't write in" "$dir/err" || fail "the error does not say where"
[ -z "$(ls -A "$dir/locked")" ] || fail "something was left in the locked folder"
echo ok
