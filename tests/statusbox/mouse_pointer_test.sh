#!/usr/bin/env bash
# mouse_pointer_test.sh NOTIBELL.exe BOXWHERE.exe WORKDIR
# A real pointer on the real Notibell box: xdotool drags the box by a point that is no item,
# then clicks its close box; the box moves by the pointer's distance and the process ends
# with exit code 0.
set -u
notibell=$1 boxwhere=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run"
. "$here/../../scripts/children.sh"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

rm -rf "$work"
mkdir -p "$work/app"
cp "$notibell" "$work/app/Notibell.exe"
printf '[REPORT]\r\nTYPE=temper\r\nPRINTER=LabelPlain\r\n' >"$work/app/box.ini"

where() { "$run" "$boxwhere" "$@" | tr -d '\r'; }

(cd "$work/app" && LC_ALL=en_US.UTF-8 exec timeout 300 "$run" ./Notibell.exe >/dev/null 2>&1) &
child_track box_proc $!
# Whatever way the script ends, the box does not stay.
trap 'child_kill TERM "$box_proc"' EXIT

# A Wine process start takes seconds on a loaded machine (32-bit Wine under qemu in particular).
wait_ms=60000
read -r left top right bottom < <(where $wait_ms)
if [ "$left" = none ]; then
    fail "no box came"
    child_kill TERM "$box_proc"
else
    echo "box at $left,$top,$right,$bottom"
    # Drag by the free area below the message line (client 100,60).
    dx=-300 dy=-200
    x=$((left + 100)) y=$((top + 60))
    xdotool mousemove $x $y; sleep 0.3
    xdotool mousedown 1; sleep 0.3
    for i in 1 2 3 4 5; do
        xdotool mousemove $((x + dx * i / 5)) $((y + dy * i / 5)); sleep 0.1
    done
    sleep 0.2
    xdotool mouseup 1
    read -r l2 t2 r2 b2 < <(where $wait_ms $((left + dx)) $((top + dy)))
    echo "after the drag: $l2,$t2,$r2,$b2"
    [ "$l2" = $((left + dx)) ] && [ "$t2" = $((top + dy)) ] ||
        fail "drag by ($dx,$dy) moved the box from $left,$top to $l2,$t2"

    # Click on the close box (client 240..279 x 1..18) where the box is now.
    xdotool mousemove $((l2 + 258)) $((t2 + 9)); sleep 0.3
    xdotool click 1
fi

# The box closes and the process ends by itself.
wait ${box_proc%%:*}
rc=$?
[ $rc = 0 ] || fail "Notibell exit code $rc (124: still running after the click)"
left=$(where | cut -d' ' -f1)  # the window went before the process ended
[ "$left" = none ] || fail "a box is left"

[ $fails = 0 ] && echo "pointer drag and close: ok"
[ $fails = 0 ]
