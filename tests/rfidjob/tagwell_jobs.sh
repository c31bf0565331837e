#!/usr/bin/env bash
# tagwell_jobs.sh DRIVER TAGWELL SHOTDIR LABEL [GTEST_FILTER]: drives Tagwell.exe with the
# driver, then checks that CUPS received exactly the jobs the driver expects, under their
# whole names ("*" for a name Wine shortens), and saves the driver's screenshot as PNG.
set -u
driver=$1 tagwell=$2 shots=$3 label=$4 filter=${5:-*}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/cups_jobs.sh"
wine_run=$here/../../scripts/wine-run

mkdir -p "$shots"
expect=$(mktemp)
fonts='HKCU\Software\Wine\Fonts\Replacements'
trap 'rm -f "$expect"; "$wine_run" reg delete "$fonts" /v SimSun /f >/dev/null 2>&1' EXIT
# No window manager runs: let Wine draw the caption itself, for the screenshot.
"$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
# The dialog's Chinese texts under every code page, as on a Windows with East Asian fonts:
# the CJK font stands in for SimSun, which the dialog font links to. Only for this test: it
# changes how the other programs' default font renders.
"$wine_run" reg add "$fonts" /v SimSun /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1

before=$(last_job_id)
TAGWELL_EXE=$tagwell TAGWELL_EXPECT_JOBS=$expect TAGWELL_SCREENSHOT=$shots/tagwell-$label.bmp \
    "$wine_run" "$driver" --gtest_filter="$filter" </dev/null
rc=$?

got=$(jobs_after "$BENCH_QUEUE_PLAIN" "$before"; jobs_after "$BENCH_QUEUE_COMMA" "$before"; jobs_after "$BENCH_QUEUE_CHINESE" "$before")
if ! printf '%s\n' "$got" | sort -n | cut -f2- | python3 -c '
import sys
got = [l.rstrip("\n") for l in open(0, encoding="utf-8", errors="replace") if l.strip("\n") != ""]
want = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8")]
ok = len(got) == len(want) and all(w == "*" or w == g for w, g in zip(want, got))
if not ok:
    print("CUPS jobs differ from the expected ones")
    for i in range(max(len(got), len(want))):
        print("  want %-40r got %r" % (want[i] if i < len(want) else None, got[i] if i < len(got) else None))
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
