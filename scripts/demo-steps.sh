#!/usr/bin/env bash
# Runs inside the test environment (bench.sh run): the demo's steps.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=$REPO/scripts/wine-run
app=$DEMO_BUILD/demo-app
rm -rf "$app" && mkdir -p "$app"
cp "$DEMO_BUILD/service/Watchpost.exe" "$DEMO_BUILD/statusbox/Notibell.exe" "$DEMO_BUILD/tools/report_client.exe" "$app/"

# Watchpost keeps running in the background; its output goes to a file so that nothing
# waits on it.
"$run" "$app/Watchpost.exe" >"$app/watchpost.log" 2>&1 &
for report in "temper_${BENCH_QUEUE_PLAIN}" "newconnect"; do
    echo "demo: report $report"
    "$run" "$app/report_client.exe" "$report" >>"$app/watchpost.log" 2>&1 || echo "demo: no service answered"
done
sleep 3
import -window root "$DEMO_OUT"
"$run" "$app/report_client.exe" exit >>"$app/watchpost.log" 2>&1 || true
sleep 2
if [ -f "$app/box.ini" ]; then echo "demo: box.ini:"; cat "$app/box.ini"; echo; fi
