#!/usr/bin/env bash
# tagwell_jobs.sh DRIVER TAGWELL SHOTDIR LABEL [GTEST_FILTER]: drives Tagwell.exe with the
# driver, then checks that CUPS received exactly the jobs the driver expects, on their queues
# and under their whole names ("*" for a name Wine shortens), and saves the driver's
# screenshot as PNG.
set -u
driver=$1 tagwell=$2 shots=$3 label=$4 filter=${5:-*}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cups_jobs.sh"
. "$here/prefix_values.sh"
wine_run=$here/../../scripts/wine-run

mkdir -p "$shots"
expect=$(mktemp)
trap 'rm -f "$expect"; prefix_values_restore' EXIT
trap 'exit 143' INT TERM HUP
# No window manager runs: let Wine draw the caption itself, for the screenshot.
prefix_value_set 'HKCU\Software\Wine\X11 Driver' Decorated N
# The dialog's Chinese texts under every code page, as on a Windows with East Asian fonts:
# the CJK font stands in for SimSun, which the dialog font links to. Only for this test: it
# changes how the other programs' default font renders.
prefix_value_set 'HKCU\Software\Wine\Fonts\Replacements' SimSun "WenQuanYi Micro Hei"

before=$(last_job_id)
TAGWELL_EXE=$tagwell TAGWELL_EXPECT_JOBS=$expect TAGWELL_SCREENSHOT=$shots/tagwell-$label.bmp \
    "$wine_run" "$driver" --gtest_filter="$filter" </dev/null
rc=$?

got=$(for q in "$BENCH_QUEUE_PLAIN" "$BENCH_QUEUE_COMMA" "$BENCH_QUEUE_CHINESE"; do
          jobs_after "$q" "$before" | awk -F'\t' -v q="$q" 'BEGIN { OFS = "\t" } { print $1, q, $2 }'
      done | sort -n | cut -f2-)
if ! printf '%s\n' "$got" | python3 -c '
import sys
got = [l.rstrip("\n").split("\t", 1) for l in open(0, encoding="utf-8", errors="replace") if l.strip("\n") != ""]
want = [l.rstrip("\n").split("\t", 1) for l in open(sys.argv[1], encoding="utf-8")]
ok = len(got) == len(want) and all(w[0] == g[0] and (w[1] == "*" or w[1] == g[1]) for w, g in zip(want, got))
if not ok:
    print("CUPS jobs differ from the expected ones (queue, name)")
    for i in range(max(len(got), len(want))):
        print("  want %-50r got %r" % (want[i] if i < len(want) else None, got[i] if i < len(got) else None))
sys.exit(0 if ok else 1)
' "$expect"; then
    rc=1
else
    echo "CUPS jobs: $(wc -l <"$expect") as expected"
fi

if [ -f "$shots/tagwell-$label.bmp" ]; then
    convert "$shots/tagwell-$label.bmp" "$shots/tagwell-$label.png" && rm -f "$shots/tagwell-$label.bmp"
fi
exit $rc
