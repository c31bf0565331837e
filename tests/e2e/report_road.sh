#!/usr/bin/env bash
# The whole road of a report: the real Watchpost on the real pipe starts the real Notibell,
# whose popup is looked at on the Xvfb screen.
#   report_road.sh LOCALE WATCHPOST NOTIBELL REPORT_CLIENT BOXPROBE OUTDIR
set -u
locale=$1 watchpost=$2 notibell=$3 client=$4 probe=$5 out=$6
run=$(dirname "$0")/../../scripts/wine-run
. "$(dirname "$0")/../../scripts/children.sh"
export LC_ALL=$locale

app=$out/road-$locale
rm -rf "$app" && mkdir -p "$app" "$out/screenshots"
cp "$watchpost" "$notibell" "$app/"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Waits are bounded generously: a Wine process start takes seconds on a loaded machine
# (32-bit Wine under qemu in particular), and the service and each box are one.
wait_ms=60000
report() {
    timeout 180 "$run" "$client" --timeout $wait_ms "$1" >/dev/null 2>&1 || fail "report '$1' not taken"
}
boxes() { "$run" "$probe" count "$1" $wait_ms >/dev/null 2>&1 || fail "$2: expected $1 box(es), found $("$run" "$probe" list | wc -l)"; }

if [ "$locale" = zh_CN.UTF-8 ]; then notice=发现新打印机; else notice="Discover new printer"; fi
printer=$BENCH_QUEUE_PLAIN

"$run" "$app/Watchpost.exe" >"$app/watchpost.log" 2>&1 &
child_track service $!
# Whatever way the script ends, the service and its boxes do not stay.
cleanup() {
    child_kill TERM "$service"
    "$run" "$probe" quit-all $wait_ms >/dev/null 2>&1
}
trap cleanup EXIT

report "temper_$printer"
boxes 1 "first report"
probe() { "$run" "$probe" "$@" | tr -d '\r'; }
"$run" "$probe" painted $wait_ms >/dev/null 2>&1 || fail "first report: no painted box"
listing=$(probe list)
workarea=$(probe workarea)
IFS='|' read -r title rect exstyle visible <<<"$listing"
[ "$title" = "$printer  V1.3" ] || fail "title '$title'"
IFS=, read -r _ _ right bottom <<<"$rect"
IFS=, read -r _ _ wright wbottom <<<"$workarea"
[ "$right,$bottom" = "$wright,$wbottom" ] || fail "box at $rect, work area $workarea"
[ $((exstyle & 0x88)) = $((0x88)) ] || fail "extended style $exstyle (not topmost tool window)"
[ "$visible" = 1 ] || fail "box not visible"
import -window root "$out/screenshots/road-$locale.png"

report "busy_$printer"
boxes 1 "second report for the same printer"
report "normal_$printer"
boxes 0 "normal"

report newconnect
boxes 1 "newconnect"
report newconnect
boxes 1 "newconnect twice"
title=$(probe list | cut -d'|' -f1)
[ "$title" = "$notice" ] || fail "notice title '$title'"
report closeNewDev
boxes 0 "closeNewDev"

report "temper_A"
report "temper_B"
report newconnect
boxes 3 "three boxes"
report exit
boxes 0 "exit"
deadline=$((SECONDS + wait_ms / 1000))
while child_running "$service" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
if child_kill TERM "$service"; then
    fail "service still running after exit"
else
    wait ${service%%:*} || fail "service exit code $?"
fi

echo "road ($locale): $failures failure(s)"
[ $failures = 0 ]
