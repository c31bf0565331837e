#!/usr/bin/env bash
# Runs inside the test environment (bench.sh run): the demo's steps. Screenshots go to
# $DEMO_OUT: one status box per language and the RFID print dialog.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=$REPO/scripts/wine-run
. "$REPO/scripts/children.sh"
app=$DEMO_BUILD/demo-app
rm -rf "$app" && mkdir -p "$app" "$DEMO_OUT"
cp "$DEMO_BUILD/service/Watchpost.exe" "$DEMO_BUILD/statusbox/Notibell.exe" "$DEMO_BUILD/tools/report_client.exe" "$app/"
probe=$DEMO_BUILD/tests/e2e/boxprobe.exe
# Every wait is for the thing itself; a Wine process can take seconds to start under qemu.
wait_ms=60000
# What went wrong; the demo goes on, and exits non-zero at the end.
problems=()
problem() { echo "demo: $*"; problems+=("$*"); }

# shot FILE: a screenshot once the screen has stopped changing (at most about a minute).
shot() {
    local raw=$DEMO_OUT/.screen.rgb last=$DEMO_OUT/.last.rgb i
    rm -f "$last"
    for i in $(seq 120); do
        import -window root "rgb:$raw"
        if [ -f "$last" ] && cmp -s "$raw" "$last"; then break; fi
        mv "$raw" "$last"
        sleep 0.5
    done
    import -window root "$1"
    rm -f "$raw" "$last"
}

for lang in en zh; do
    if [ $lang = zh ]; then export LC_ALL=zh_CN.UTF-8; else export LC_ALL=en_US.UTF-8; fi
    # Watchpost keeps running in the background; its output goes to a file so that nothing
    # waits on it.
    "$run" "$app/Watchpost.exe" >"$app/watchpost.log" 2>&1 &
    child_track watchpost $!
    report="temper_$BENCH_QUEUE_PLAIN"
    echo "demo ($LC_ALL): report $report"
    "$run" "$app/report_client.exe" --timeout $wait_ms "$report" >>"$app/watchpost.log" 2>&1 ||
        problem "no service answered ($LC_ALL)"
    "$run" "$probe" painted $wait_ms >/dev/null 2>&1 || problem "no status box showed ($LC_ALL)"
    shot "$DEMO_OUT/status-box-$lang.png"
    if [ -f "$app/box.ini" ]; then
        echo "demo: box.ini now holds:"; tr -d '\r' <"$app/box.ini"; echo
    else
        problem "no box.ini was written ($LC_ALL)"
    fi
    "$run" "$app/report_client.exe" exit >>"$app/watchpost.log" 2>&1 || true
    if ! child_gone_within 600 "$watchpost" && child_kill TERM "$watchpost"; then
        problem "Watchpost did not stop within a minute of the \"exit\" report ($LC_ALL); ended it"
    fi
    wait ${watchpost%%:*} || true
done

echo "demo: the RFID print dialog"
. "$REPO/tests/rfidjob/prefix_values.sh"
trap prefix_values_restore EXIT
# No window manager runs: let Wine draw the dialog's caption itself.
prefix_value_set 'HKCU\Software\Wine\X11 Driver' Decorated N
# Chinese dialog texts under every code page: the CJK font stands in for SimSun.
prefix_value_set 'HKCU\Software\Wine\Fonts\Replacements' SimSun "WenQuanYi Micro Hei"
"$run" "$DEMO_BUILD/rfidjob/Tagwell.exe" >"$app/tagwell.log" 2>&1 &
child_track tagwell $!
timeout 60 xdotool search --sync --onlyvisible --name 'RFID打印演示程序' >/dev/null 2>&1 ||
    problem "no RFID dialog showed"
shot "$DEMO_OUT/rfid-dialog.png"
child_kill TERM "$tagwell" || true
wait ${tagwell%%:*} 2>/dev/null || true

if [ ${#problems[@]} -gt 0 ]; then
    echo "demo: FAILED:" >&2
    printf '  %s\n' "${problems[@]}" >&2
    exit 1
fi
