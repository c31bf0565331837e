#!/usr/bin/env bash
# report_box_test.sh NOTIBELL.exe BOXLOOK.exe WORKDIR SHOTDIR MESSAGES.tsv
# Runs the real Notibell under Wine on prepared box.ini files, in code pages 1252 and 936,
# and checks the box it shows (title, face, place) or that it shows none; exit code 0 always.
set -u
notibell=$1 boxlook=$2 work=$3 shots=$4 table=$5
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run"
. "$here/../../scripts/children.sh"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

rm -rf "$work"
mkdir -p "$work/app" "$work/elsewhere" "$shots"
cp "$notibell" "$work/app/Notibell.exe"

# write_ini FILE LINE...: a UTF-16LE box.ini with BOM, so any PRINTER survives.
write_ini() {
    local file=$1; shift
    printf '%s\r\n' "$@" | python3 -c 'import sys; sys.stdout.buffer.write(b"\xff\xfe" + sys.stdin.read().encode("utf-16-le"))' >"$file"
}

# box_case NAME LOCALE CLOSE TITLE MESSAGE [SHOT]: Notibell must show TITLE and MESSAGE,
# then end with exit code 0 once closed.
box_case() {
    local name=$1 locale=$2 close=$3 title=$4 message=$5 shot=${6:-}
    local shotarg=()
    [ -n "$shot" ] && shotarg=("Z:$shots/$shot")
    (cd "$work/app" && LC_ALL=$locale exec timeout 300 "$run" ./Notibell.exe >/dev/null 2>&1) &
    child_track box_proc $!
    local out
    out=$(LC_ALL=$locale timeout 240 "$run" "$boxlook" check $wait_ms "$title" "$message" "$close" "${shotarg[@]}")
    local look=$?
    if [ $look != 0 ]; then
        notibell_state
        fail "$name: $(printf '%s' "$out" | tr -d '\r'); $state"
    else
        # Its exit code now: on a busy machine the pid of an ended process is soon taken
        # again, and once another child of this shell has it, wait reports that one instead.
        wait ${box_proc%%:*}
        local rc=$?
        [ $rc = 0 ] || fail "$name after $close: Notibell exit code $rc (124: still running)"
    fi
    box_proc=
}

# notibell_state: sets state to whether the case's Notibell still ran (then it is ended, so
# that its box does not meet the next case) or with which exit code it had ended.
notibell_state() {
    local rc
    if child_kill TERM "$box_proc"; then
        wait ${box_proc%%:*} 2>/dev/null
        state="Notibell was still running"
    else
        wait ${box_proc%%:*}
        rc=$?
        state="Notibell had ended with exit code $rc"
    fi
}

box_proc= holder=
# Whatever way the script ends, no process it started stays.
trap 'child_kill TERM "$box_proc"; child_kill TERM "$holder"' EXIT

# Bounds of the waits for a box and its face: a Wine process start can take seconds on a
# loaded machine (32-bit Wine under qemu in particular).
wait_ms=60000

# Wine closes its desktop (and the explorer that owns it) a second after the last process on
# it has ended, and opens a new one for the next process; on a loaded machine that happens
# between cases again and again. One process holds the desktop for the whole run, so every
# case's Notibell and checker start on the one desktop that is already there.
rm -f "$work/holding"
"$run" "$boxlook" hold "Z:$work/holding" >/dev/null 2>&1 &
child_track holder $!
for _ in $(seq 1200); do
    [ -e "$work/holding" ] || ! child_running "$holder" && break
    sleep 0.1
done
if [ ! -e "$work/holding" ]; then
    echo "FAIL: the desktop holder did not start"
    exit 1
fi

# no_box_case NAME LOCALE [DIR]: Notibell, started in DIR, ends by itself with code 0.
no_box_case() {
    local name=$1 locale=$2 dir=${3:-$work/app}
    (cd "$dir" && LC_ALL=$locale timeout 120 "$run" "$work/app/Notibell.exe" >/dev/null 2>&1)
    local rc=$?
    [ $rc = 0 ] || fail "$name: exit code $rc (124 means it kept running: a box was shown)"
    local count
    count=$(LC_ALL=$locale "$run" "$boxlook" count | tr -d '\r')
    [ "$count" = 0 ] || fail "$name: $count boxes left"
}

# All 30 keywords in both languages; every other box is closed as the service does.
n=0
while IFS=$'\t' read -r keyword english chinese; do
    for lang in en zh; do
        if [ $lang = en ]; then
            locale=en_US.UTF-8 message=$english printer=LabelPlain newtitle="Discover new printer"
        else
            locale=zh_CN.UTF-8 message=$chinese printer=标签打印机 newtitle=发现新打印机
        fi
        title="$printer  V1.3"
        [ "$keyword" = newconnect ] && title=$newtitle
        close=close
        [ $((n % 2)) = 1 ] && close=quit
        n=$((n + 1))
        shot=
        [ "$keyword" = temper ] && shot=notibell_$lang.bmp
        write_ini "$work/app/box.ini" "[REPORT]" "TYPE=$keyword" "PRINTER=$printer"
        box_case "$keyword/$lang" $locale $close "$title" "$message" $shot
    done
done <"$table"

# Titles.
long=$(printf 'P%.0s' $(seq 1 120))
first99=${long:0:99}
title_rows=(
    "printer absent|[REPORT]|TYPE=temper|  V1.3"
    "printer empty|[REPORT]|TYPE=temper|PRINTER=|  V1.3"
    "printer of 120 characters|[REPORT]|TYPE=temper|PRINTER=$long|$first99  V1.3"
    "ampersand kept|[REPORT]|TYPE=temper|PRINTER=A&B|A&B  V1.3"
)
for row in "${title_rows[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    name=${f[0]} want=${f[-1]}
    write_ini "$work/app/box.ini" "${f[@]:1:${#f[@]}-2}"
    box_case "title: $name" en_US.UTF-8 close "$want" "Temperature too high"
done
for lang in en_US.UTF-8 zh_CN.UTF-8; do
    write_ini "$work/app/box.ini" "[REPORT]" "TYPE=newconnect" "PRINTER=LabelPlain"
    if [ $lang = en_US.UTF-8 ]; then
        box_case "newconnect ignores PRINTER ($lang)" $lang quit "Discover new printer" "Discover new printer"
    else
        box_case "newconnect ignores PRINTER ($lang)" $lang quit "发现新打印机" "请 安 装 驱 动"
    fi
done

# No box.
no_box_rows=(
    "no section|[OTHER]|TYPE=temper|PRINTER=LabelPlain"
    "no TYPE|[REPORT]|PRINTER=LabelPlain"
    "empty TYPE|[REPORT]|TYPE=|PRINTER=LabelPlain"
    "Temper|[REPORT]|TYPE=Temper|PRINTER=LabelPlain"
    "normal|[REPORT]|TYPE=normal|PRINTER=LabelPlain"
    "exit|[REPORT]|TYPE=exit|PRINTER=LabelPlain"
    "unknown word|[REPORT]|TYPE=overheat|PRINTER=LabelPlain"
    "keyword with printer glued on|[REPORT]|TYPE=temper_LabelPlain"
)
for row in "${no_box_rows[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    write_ini "$work/app/box.ini" "${f[@]:1}"
    no_box_case "${f[0]}" en_US.UTF-8
    no_box_case "${f[0]} (936)" zh_CN.UTF-8
done
rm -f "$work/app/box.ini"
write_ini "$work/elsewhere/box.ini" "[REPORT]" "TYPE=temper" "PRINTER=LabelPlain"
no_box_case "box.ini only in the working directory" en_US.UTF-8 "$work/elsewhere"

# A program path too long for its buffers: no box, no overflow.
deep=$work/deep
while [ ${#deep} -lt 262 ]; do deep=$deep/ffffffffffffffffffff; done
mkdir -p "$deep"
cp "$notibell" "$deep/Notibell.exe"
write_ini "$deep/box.ini" "[REPORT]" "TYPE=temper" "PRINTER=LabelPlain"
(cd "$deep" && LC_ALL=en_US.UTF-8 timeout 120 "$run" "$deep/Notibell.exe" >/dev/null 2>&1)
rc=$?
[ $rc = 0 ] || fail "long path: exit code $rc"
count=$("$run" "$boxlook" count | tr -d '\r')
[ "$count" = 0 ] || fail "long path: $count boxes"

child_kill TERM "$holder"
wait ${holder%%:*} 2>/dev/null
holder=

for bmp in "$shots"/notibell_*.bmp; do
    [ -f "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" 2>/dev/null
done
echo "$n keyword cases, $fails failures"
[ $fails = 0 ]
