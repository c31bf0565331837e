#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs ctest inside the test
# environment against the build that this host's Wine can run.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$REPO/scripts/bench.sh" install
arch=$("$REPO/scripts/bench.sh" arch)
"$REPO/scripts/build.sh" "$arch"
BENCH_ARCH=$arch "$REPO/scripts/bench.sh" run ctest --test-dir "$REPO/build/$arch" --output-on-failure "$@"
