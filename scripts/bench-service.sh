#!/usr/bin/env bash
# Benchmark of the service: reports per second for "normal" with no box open, against a bare
# pipe server with the same pipe parameters that only accepts, reads and disconnects (same
# run), and Watchpost's private bytes after 100 and after 10,000 reports.
#   bash scripts/bench-service.sh [REPORTS]     (BUILD_DIR=... to use an existing build)
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$("$REPO/scripts/bench.sh" arch)
if [ -z "${BUILD_DIR:-}" ]; then
    "$REPO/scripts/build.sh" "$arch" >/dev/null
    BUILD_DIR=$REPO/build/$arch
fi
export B=$BUILD_DIR REPORTS=${1:-10000}
BENCH_DIR=$REPO/build/bench-service BENCH_ARCH=$arch "$REPO/scripts/bench.sh" run bash -c '
    set -eu
    run=$0
    app=$B/bench-service-app
    rm -rf "$app" && mkdir -p "$app"
    cp "$B/service/Watchpost.exe" "$B/tests/service/bare_pipe_server.exe" "$app/"
    client() { "$run" "$B/tests/service/bench_client.exe" "$@"; }
    field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
    rss() { local pid; pid=$(pgrep -f "$app/Watchpost.exe" | head -1); sed -n "s/^VmRSS:\s*//p" "/proc/$pid/status"; }
    wait_pipe() { for _ in $(seq 100); do client 1 probe_x >/dev/null 2>&1 && return; sleep 0.1; done; }

    "$run" "$app/bare_pipe_server.exe" >/dev/null 2>&1 &
    wait_pipe
    client 100 normal_BenchPrinter >/dev/null
    bare=$(client "$REPORTS" normal_BenchPrinter)
    "$run" "$B/tools/report_client.exe" exit
    wait

    "$run" "$app/Watchpost.exe" >/dev/null 2>&1 &
    wait_pipe
    first=$(client 99 normal_BenchPrinter)
    rss100=$(rss)
    rest=$(client $((REPORTS - 100)) normal_BenchPrinter)
    rssEnd=$(rss)
    "$run" "$B/tools/report_client.exe" exit
    wait

    b=$(echo "$bare" | field per_second); w=$(echo "$rest" | field per_second)
    echo "bare pipe server: $b reports/s ($REPORTS reports)"
    echo "Watchpost, normal, no box: $w reports/s ($((REPORTS - 100)) reports)"
    awk -v b="$b" -v w="$w" "BEGIN {printf \"ratio Watchpost / bare: %.2f\n\", w / b}"
    echo "Watchpost private bytes after 100 reports: $(echo "$first" | field private_bytes) (wine VmRSS $rss100)"
    echo "Watchpost private bytes after $REPORTS reports: $(echo "$rest" | field private_bytes) (wine VmRSS $rssEnd)"
' "$REPO/scripts/wine-run"
