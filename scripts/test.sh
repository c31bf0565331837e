#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds both trees and runs ctest in the test
# environment twice: against the shipped i686 programs in a win32 prefix (32-bit Wine, through
# qemu-user where the kernel runs no 32-bit code), and against the x86_64 build of the same
# sources in a win64 prefix, which catches pointer-size faults. Arguments go to both ctest runs.
# TEST_ARCHES="i686" (or "x86_64") runs one of them only.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export REPO
# sudo asks for its password here, if it must, before job control starts: a job, in a
# process group of its own, cannot read the terminal.
"$REPO/scripts/bench.sh" sudo
. "$REPO/scripts/jobs.sh"
job "$REPO/scripts/bench.sh" install
job "$REPO/scripts/build.sh" x86_64

# Every test carries a time-out of its own.
check_timeouts() {
    ctest --test-dir "$REPO/build/$1" --show-only=json-v1 | python3 -c '
import json, sys
bare = [t["name"] for t in json.load(sys.stdin)["tests"]
        if not any(p["name"] == "TIMEOUT" for p in t.get("properties", []))]
if bare:
    sys.exit("tests without a TIMEOUT: " + " ".join(bare))'
}
for arch in ${TEST_ARCHES:-i686 x86_64}; do
    job check_timeouts "$arch"
done

# The test environment itself: stopping a run ends all it started; runs started together
# get displays of their own.
for arch in ${TEST_ARCHES:-i686 x86_64}; do
    job bash "$REPO/tests/bench/stop_test.sh" "$arch" "$REPO/build/bench-stop-$arch" ||
        { echo "test: the test environment failed on $arch" >&2; exit 1; }
done

# The two runs go side by side, each in an environment of its own (prefix, display, cupsd), with
# its output in build/test-ARCH.log, shown once both have ended. Ctrl-C or TERM stops both; each
# job then stays until its run has ended.
runs=() arches=()
for arch in ${TEST_ARCHES:-i686 x86_64}; do
    log=$REPO/build/test-$arch.log
    echo "test: the $arch build, output in $log" >&2
    job_start bash -c '
        trap : TERM
        start=$SECONDS
        if BENCH_DIR=$REPO/build/bench-$0 BENCH_ARCH=$0 "$REPO/scripts/bench.sh" run \
                ctest --test-dir "$REPO/build/$0" --output-on-failure "$@"; then
            echo "test: the $0 build passed in $((SECONDS - start)) s"
        else
            echo "test: the $0 build FAILED after $((SECONDS - start)) s"
            exit 1
        fi' "$arch" "$@" >"$log" 2>&1 </dev/null
    runs+=("${JOBS[-1]}") arches+=("$arch")
done

failed=()
for i in "${!arches[@]}"; do
    job_wait "${runs[$i]}" || failed+=("${arches[$i]}")
done
for arch in "${arches[@]}"; do
    echo "===== the $arch build ====="
    cat "$REPO/build/test-$arch.log"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test: failed on ${failed[*]}" >&2
    exit 1
fi
echo "test: both builds passed" >&2
