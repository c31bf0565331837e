#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs ctest inside the test
# environment against the build that the bench runs (see bench.sh arch). The shipped 32-bit
# programs are built every time and checked to import system DLLs only.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$REPO/scripts/bench.sh" install
arch=$("$REPO/scripts/bench.sh" arch)
"$REPO/scripts/build.sh" "$arch"
"$REPO/tests/e2e/check_imports.sh" i686-w64-mingw32-objdump \
    "$REPO"/build/i686/{service/Watchpost,statusbox/Notibell,rfidjob/Tagwell}.exe
BENCH_ARCH=$arch "$REPO/scripts/bench.sh" run ctest --test-dir "$REPO/build/$arch" --output-on-failure "$@"
