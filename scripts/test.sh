#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds both trees and runs ctest in the test
# environment twice: against the shipped i686 programs in a win32 prefix (32-bit Wine, through
# qemu-user where the kernel runs no 32-bit code), then against the x86_64 build of the same
# sources in a win64 prefix, which catches pointer-size faults. Arguments go to both ctest runs.
# TEST_ARCHES="i686" (or "x86_64") runs one of them only.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$REPO/scripts/bench.sh" install
"$REPO/scripts/build.sh" x86_64

# Every test carries a time-out of its own.
for arch in ${TEST_ARCHES:-i686 x86_64}; do
    ctest --test-dir "$REPO/build/$arch" --show-only=json-v1 | python3 -c '
import json, sys
bare = [t["name"] for t in json.load(sys.stdin)["tests"]
        if not any(p["name"] == "TIMEOUT" for p in t.get("properties", []))]
if bare:
    sys.exit("tests without a TIMEOUT: " + " ".join(bare))'
done

failed=()
for arch in ${TEST_ARCHES:-i686 x86_64}; do
    echo "test: the $arch build" >&2
    start=$SECONDS
    if BENCH_ARCH=$arch "$REPO/scripts/bench.sh" run \
            ctest --test-dir "$REPO/build/$arch" --output-on-failure "$@"; then
        echo "test: the $arch build passed in $((SECONDS - start)) s" >&2
    else
        echo "test: the $arch build FAILED after $((SECONDS - start)) s" >&2
        failed+=("$arch")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test: failed on ${failed[*]}" >&2
    exit 1
fi
