#!/usr/bin/env bash
# printer_jobs.sh PROBE: a print job reaches CUPS once, under its whole document name; an
# unknown printer gets the error box and no job anywhere.
set -u
probe=$1
. "$(dirname "$0")/cups_jobs.sh"
rc=0
fail() { echo "FAIL: $*"; rc=1; }

# 129 UTF-16 units: the longest name the document buffer holds.
doc="myTest.txt_vmRFID_011$(printf 'D%.0s' $(seq 108))"
[ ${#doc} -eq 129 ] || fail "test name is ${#doc} long"

before=$(last_job_id)
"$(dirname "$0")/../../scripts/wine-run" "$probe" print "$BENCH_QUEUE_PLAIN" "$doc" >/dev/null 2>&1 || fail "print returned failure"
new=$(jobs_after "$BENCH_QUEUE_PLAIN" "$before")
[ "$(printf '%s' "$new" | grep -c .)" -eq 1 ] || fail "expected one new job, got: $new"
[ "$(printf '%s' "$new" | cut -f2)" = "$doc" ] || fail "job name: $(printf '%s' "$new" | cut -f2)"

before=$(last_job_id)
"$(dirname "$0")/../../scripts/wine-run" "$probe" unknown NoSuchQueue >/dev/null 2>&1 || fail "unknown printer: no ownerless box \"创建DC失败\" or not FALSE"
[ "$(last_job_id)" = "$before" ] || fail "unknown printer created a job"

[ $rc -eq 0 ] && echo "printer jobs: ok"
exit $rc
