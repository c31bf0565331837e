#!/usr/bin/env bash
# Benchmark: report written on the pipe -> popup visible, against a minimal program that
# only creates and shows a window, both under the same Wine in the same run. Prints medians.
#   bash scripts/bench-popup.sh [RUNS]     (builds first; needs the bench's packages)
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-15}
arch=$("$REPO/scripts/bench.sh" arch)
"$REPO/scripts/build.sh" "$arch" >/dev/null
export B=$REPO/build/$arch RUNS=$runs
BENCH_DIR=$REPO/build/bench-popup BENCH_ARCH=$arch "$REPO/scripts/bench.sh" run bash -c '
    set -eu
    run=$0
    app=$B/bench-popup-app
    rm -rf "$app" && mkdir -p "$app"
    cp "$B/service/Watchpost.exe" "$B/statusbox/Notibell.exe" "$app/"
    "$run" "$app/Watchpost.exe" >/dev/null 2>&1 &
    probe=$B/tests/e2e/boxprobe.exe
    median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
    "$run" "$probe" time-launch "$B/tests/e2e/minimal_window.exe" MinimalWindow >/dev/null  # warm-up
    : >"$app/popup.txt"; : >"$app/minimal.txt"
    for i in $(seq "$RUNS"); do
        "$run" "$probe" time-report "temper_P$i" "P$i  V1.3" >>"$app/popup.txt"
        "$run" "$B/tools/report_client.exe" "normal_P$i"
        "$run" "$probe" time-launch "$B/tests/e2e/minimal_window.exe" MinimalWindow >>"$app/minimal.txt"
    done
    "$run" "$B/tools/report_client.exe" exit
    p=$(median <"$app/popup.txt"); m=$(median <"$app/minimal.txt")
    echo "runs: $RUNS"
    echo "report -> popup visible, median: $p ms"
    echo "minimal window program start -> visible, median: $m ms"
    awk -v p="$p" -v m="$m" "BEGIN {printf \"ratio: %.2f\n\", p / m}"
' "$REPO/scripts/wine-run"
