#!/usr/bin/env bash
# The main job: builds, starts the test environment, runs Watchpost under Wine, sends sample
# reports with the report client in English and Chinese, starts Tagwell, and saves screenshots
# under build/demo/.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# sudo asks for its password here, if it must, before job control starts: a job, in a
# process group of its own, cannot read the terminal.
"$REPO/scripts/bench.sh" sudo
. "$REPO/scripts/jobs.sh"
job "$REPO/scripts/bench.sh" install
arch=$("$REPO/scripts/bench.sh" arch)
job "$REPO/scripts/build.sh" "$arch"
export DEMO_BUILD=$REPO/build/$arch DEMO_OUT=$REPO/build/demo
# A prefix of its own: the demo changes settings that the tests expect untouched.
job env BENCH_DIR="$REPO/build/bench-demo" BENCH_ARCH="$arch" "$REPO/scripts/bench.sh" run bash "$REPO/scripts/demo-steps.sh"
echo "demo: screenshots in $DEMO_OUT"; ls "$DEMO_OUT"
