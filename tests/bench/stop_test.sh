#!/usr/bin/env bash
# stop_test.sh ARCH WORKDIR: the test environment itself (scripts/bench.sh run).
# - Interrupted as a terminal's Ctrl-C does it (INT to its process group), and stopped with TERM
#   sent to bench.sh alone (what a CI time-out sends), a run whose command started a Wine
#   program and sleeps ends everything it started, and exits non-zero.
# - Two runs started at the same moment each get an X server of their own, and use no other.
# Prints how long each stop took; exit code 0 when every case passed.
set -u
arch=$1 work=$2
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench=$repo/scripts/bench.sh
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

mkdir -p "$work"
work=$(cd "$work" && pwd)
started=()  # process groups this script started

# The processes whose environment or working directory belongs to the run in DIR.
leftovers() {
    local dir=$1 p pid cwd
    for p in /proc/[0-9]*; do
        pid=${p#/proc/}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
        cwd=$(readlink "$p/cwd" 2>/dev/null)
        if { tr '\0' '\n' <"$p/environ" | grep -q -e "^BENCH_DIR=$dir\$" -e "^WINEPREFIX=$dir/"; } 2>/dev/null ||
           [ "${cwd#"$dir"/}" != "$cwd" ]; then
            echo "$pid $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null | cut -c1-100)"
        fi
    done
}

# kill_run DIR [PGID]: kills what is left of a run.
kill_run() {
    [ -n "${2:-}" ] && kill -KILL -- "-$2" 2>/dev/null
    leftovers "$1" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
}

# On any way out, nothing this script started stays.
cleanup() {
    local g d
    for g in "${started[@]}"; do kill -KILL -- "-$g" 2>/dev/null; done
    for d in "$work"/*/; do
        [ -d "$d" ] && kill_run "${d%/}"
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_run NAME CMD...: bench.sh run CMD in WORK/NAME, as a terminal would start it: a process
# group of its own, with INT handled by default. Sets run_pid.
start_run() {
    local name=$1; shift
    rm -f "$work/$name.log"
    BENCH_DIR=$work/$name BENCH_ARCH=$arch python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' bash "$bench" run "$@" >"$work/$name.log" 2>&1 </dev/null &
    run_pid=$!
    started+=($run_pid)
}

# wait_until SECONDS CMD...: true once CMD succeeds, polled every 0.2 s.
wait_until() {
    local limit=$(( $1 * 5 )) i; shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

has_program() { leftovers "$1" | grep -qi "$2"; }
all_gone() { ! kill -0 "$1" 2>/dev/null && [ -z "$(leftovers "$2")" ]; }

# stop_case NAME HOW: a run whose command started notepad and sleeps is stopped by HOW
# ("int-group" or "term-pid"); everything of the run must end and bench.sh exit non-zero.
stop_case() {
    local name=$1 how=$2 dir=$work/stop
    # The command outlives a Ctrl-C of its own, as ctest started in the background does.
    start_run stop sh -c 'trap "" INT; "$BENCH_WINE" notepad >/dev/null 2>&1 & exec sleep 100000'
    local pid=$run_pid
    if ! wait_until 600 has_program "$dir" notepad.exe; then
        fail "$name: notepad never started"; cat "$work/stop.log"; return
    fi
    local t0=$SECONDS
    case $how in
        int-group) kill -INT -- "-$pid" ;;
        term-pid) kill -TERM "$pid" ;;
    esac
    if wait_until 120 all_gone "$pid" "$dir"; then
        echo "$name: everything ended $((SECONDS - t0)) s after the signal"
    else
        fail "$name: still running $((SECONDS - t0)) s after the signal:"
        leftovers "$dir"
        kill_run "$dir" "$pid"
    fi
    wait "$pid"
    local rc=$?
    [ "$rc" != 0 ] || fail "$name: bench.sh exit code 0 after a stop"
}

stop_case "Ctrl-C ($arch)" int-group
stop_case "TERM to bench.sh alone ($arch)" term-pid
# 32-bit Wine through qemu-i386 in a namespace of the run's own, where qemu-user is installed.
if [ "$arch" = i686 ] && [ -x /usr/bin/qemu-i386 ]; then
    export BENCH_FORCE_QEMU=1
    stop_case "Ctrl-C (i686 through qemu)" int-group
    stop_case "TERM to bench.sh alone (i686 through qemu)" term-pid
    unset BENCH_FORCE_QEMU
fi

# Two runs at once: each command checks that the server behind its DISPLAY is its own Xvfb.
check='n=${DISPLAY#:}
for xpid in $(ss -xlpn | grep "/tmp/.X11-unix/X$n " | sed -n "s/.*pid=\([0-9]*\).*/\1/p"); do
    tr "\0" "\n" </proc/$xpid/environ | grep -qx "BENCH_DIR=$BENCH_DIR" || { echo "foreign server $xpid on $DISPLAY"; exit 1; }
done
[ -n "${xpid:-}" ] && xdpyinfo >/dev/null && echo "display $DISPLAY"'
start_run pair1 sh -c "$check"; p1=$run_pid
start_run pair2 sh -c "$check"; p2=$run_pid
wait "$p1"; rc1=$?
wait "$p2"; rc2=$?
d1=$(sed -n 's/^display //p' "$work/pair1.log")
d2=$(sed -n 's/^display //p' "$work/pair2.log")
if [ $rc1 != 0 ] || [ $rc2 != 0 ] || [ -z "$d1" ] || [ "$d1" = "$d2" ]; then
    fail "two runs at once ($arch): exit codes $rc1 $rc2, displays '$d1' '$d2'"
    cat "$work/pair1.log" "$work/pair2.log"
else
    echo "two runs at once ($arch): displays $d1 and $d2"
fi

[ $fails = 0 ]
