#!/usr/bin/env bash
# stop_test.sh ARCH WORKDIR: the test environment itself (scripts/bench.sh run).
# - A run whose command started a Wine program and sleeps ends everything it started within
#   15 s of a stop: INT to its process group (a terminal's Ctrl-C), TERM to bench.sh alone (a CI
#   time-out) or KILL to its process group. Stopped by INT or TERM, even twice, it exits 130 or
#   143, and its prefix's registry is written first.
# - A run stopped before its cupsd is up or before Wine is up ends everything too.
# - A Wine server that no run started, whose WINEPREFIX every run here inherits, survives them all.
# - A cupsd that is slow to start is waited for.
# - A second run in the same BENCH_DIR stops at once and names the run that holds it.
# - Two runs whose X servers start at the same moment each get one of their own.
# Stand-ins for cupsd and Xvfb, found first on PATH, hold a run at a stage.
# Exit code 0 when every case passed.
set -u
arch=$1 work=$2
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench=$repo/scripts/bench.sh
. "$repo/scripts/children.sh"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
stop_bound=15

mkdir -p "$work"
work=$(cd "$work" && pwd)
started=()  # the runs, each the leader of a process group of its own
foreign_server=
trap 'for id in "${started[@]}"; do child_kill_group KILL "$id"; done; child_kill KILL "$foreign_server"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Stand-ins: each notes in BENCH_DIR that the run reached it.
fakes=$work/fakes
rm -rf "$fakes" && mkdir -p "$fakes"/{cupsd-hangs,cupsd-slow,xvfb-hangs,xvfb-together}
real_cupsd=$(PATH=$PATH:/usr/sbin command -v cupsd)
real_xvfb=$(command -v Xvfb)
stand_in() {
    printf '#!/bin/sh\n: >"$BENCH_DIR/at-%s"\n%s\n' "$2" "$3" >"$fakes/$1"
    chmod +x "$fakes/$1"
}
stand_in cupsd-hangs/cupsd cupsd 'exec sleep 100000'
stand_in cupsd-slow/cupsd cupsd "sleep 4; exec $real_cupsd \"\$@\""
stand_in xvfb-hangs/Xvfb x 'exec sleep 100000'
# Every such Xvfb waits until the test opens the barrier, then all start at once.
barrier=$fakes/barrier
mkfifo "$barrier"
stand_in xvfb-together/Xvfb x "exec 4<$barrier; exec 4<&-; exec $real_xvfb \"\$@\""

# A Wine server of a prefix that is no run's, as a person's own Wine would be.
foreign=$work/foreign-prefix
mkdir -p "$foreign"
WINEPREFIX=$foreign /usr/lib/wine/wineserver64 -f -p >/dev/null 2>&1 &
child_track foreign_server $!

# start_run NAME[:FOLDER] STAND_INS CMD...: bench.sh run CMD in WORK/FOLDER (NAME unless
# given), its output in WORK/NAME.log, with the stand-ins of FAKES/STAND_INS first on PATH (""
# for none), as a terminal would start it: a process group of its own, INT handled by default.
# Sets run_id, run_pid and run_dir.
start_run() {
    local name=${1%%:*} path=$PATH
    run_dir=$work/${1#*:}
    shift
    [ -z "$1" ] || path=$fakes/$1:$PATH
    shift
    mkdir -p "$run_dir"
    rm -f "$run_dir"/at-* "$work/$name.log"
    PATH=$path WINEPREFIX=$foreign BENCH_DIR=$run_dir BENCH_ARCH=$arch python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' bash "$bench" run "$@" >"$work/$name.log" 2>&1 </dev/null &
    run_pid=$!
    child_track run_id $run_pid
    started+=("$run_id")
    run_ns=
}

# note_ns: once bench.sh has made the run's PID namespace, remembers it.
note_ns() {
    local ns
    [ -n "$run_ns" ] && return 0
    ns=$(readlink "/proc/$run_pid/ns/pid_for_children" 2>/dev/null) || return 0
    [ "$ns" = "$(readlink /proc/self/ns/pid)" ] || run_ns=$ns
}

# The processes of the run in DIR: those in its PID namespace, and any other whose environment
# names DIR.
leftovers() {
    python3 - "$1" "$run_ns" <<'PY'
import os, sys
folder, ns = sys.argv[1], sys.argv[2]
names = ("BENCH_DIR=" + folder).encode(), ("WINEPREFIX=" + folder + "/").encode()
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        hit = ns != "" and os.readlink(f"/proc/{pid}/ns/pid") == ns
        if not hit:
            env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
            hit = names[0] in env or any(e.startswith(names[1]) for e in env)
        if hit:
            cmd = open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ")
            print(pid, cmd[:100].decode(errors="replace"))
    except OSError:
        pass
PY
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

has_program() { note_ns; leftovers "$run_dir" | grep -qi "$1"; }
reached() { note_ns; [ -e "$run_dir/at-$1" ]; }
all_gone() { ! child_running "$run_id" && [ -z "$(leftovers "$run_dir")" ]; }

# stop_case NAME HOW STAGE [CODE]: a run stopped by HOW (int-group, term-pid, term-twice or
# kill-group) once it has reached STAGE: "command" (its command wrote a registry value, started
# notepad and sleeps), "cupsd" or "x" (the stand-in hangs). Everything of the run must end within
# the bound, and bench.sh exit with CODE; a stop by INT or TERM writes the prefix's registry.
stop_case() {
    local name=$1 how=$2 stage=$3 code=${4:-}
    export STOP_TEST_MARK=mark-$$-$RANDOM
    local cmd=(sh -c 'trap "" INT
        "$BENCH_WINE" reg add "HKCU\Software\BenchStopTest" /v Mark /d "$STOP_TEST_MARK" /f >/dev/null 2>&1
        "$BENCH_WINE" notepad >/dev/null 2>&1 & exec sleep 100000')
    case $stage in
        command) start_run stop "" "${cmd[@]}"
                 wait_until 600 has_program notepad.exe ;;
        cupsd) start_run stop cupsd-hangs "${cmd[@]}"
               wait_until 120 reached cupsd ;;
        x) start_run stop xvfb-hangs "${cmd[@]}"
           wait_until 120 reached x ;;
    esac || { fail "$name: the run never reached the stage"; cat "$work/stop.log"; return; }
    local t0=$SECONDS
    case $how in
        int-group) kill -INT -- "-$run_pid" ;;
        term-pid) kill -TERM "$run_pid" ;;
        # The second comes while the first stop is under way.
        term-twice) kill -TERM "$run_pid"; sleep 0.3; child_kill TERM "$run_id" ;;
        kill-group) kill -KILL -- "-$run_pid" ;;
    esac
    if wait_until $stop_bound all_gone; then
        echo "$name: everything ended $((SECONDS - t0)) s after the signal"
    else
        fail "$name: still running $((SECONDS - t0)) s after the signal:"
        leftovers "$run_dir"
        child_kill_group KILL "$run_id"
    fi
    wait "$run_pid" 2>/dev/null  # not a word on a run killed
    local rc=$?
    [ -z "$code" ] || [ "$rc" = "$code" ] || { fail "$name: bench.sh exit code $rc, not $code"; cat "$work/stop.log"; }
    if [ $stage = command ] && [ $how != kill-group ] &&
       ! grep -qs "\"Mark\"=\"$STOP_TEST_MARK\"" "$run_dir"/wineprefix-*/user.reg; then
        fail "$name: the prefix's registry was not written"
    fi
    child_running "$foreign_server" || fail "$name: the foreign Wine server is gone"
}

stop_cases() {
    local road=$1
    stop_case "Ctrl-C during the command ($road)" int-group command 130
    stop_case "TERM to bench.sh alone during the command ($road)" term-pid command 143
    stop_case "TERM twice to bench.sh during the command ($road)" term-twice command 143
    stop_case "KILL to the process group during the command ($road)" kill-group command
}
stop_cases "$arch"
stop_case "TERM to bench.sh before cupsd is up ($arch)" term-pid cupsd 143
stop_case "TERM to bench.sh before Wine is up ($arch)" term-pid x 143
# 32-bit Wine through qemu-i386 also where the kernel runs 32-bit code, if qemu-user is there.
if [ "$arch" = i686 ] && [ -x /usr/bin/qemu-i386 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export BENCH_FORCE_QEMU=1
    stop_cases "i686 through qemu"
    unset BENCH_FORCE_QEMU
fi

# A slow cupsd: the run waits until its own scheduler answers.
start_run slow cupsd-slow true
if wait "$run_pid"; then
    echo "a cupsd slow to start ($arch): waited for"
else
    fail "a cupsd slow to start ($arch): bench.sh exit code $?"; cat "$work/slow.log"
fi

# The same folder twice: the second run stops at once and names the first, which goes on.
start_run same "" sleep 100000
if ! wait_until 600 eval 'note_ns; grep -q "environment up" "$work/same.log"'; then
    fail "one folder, two runs ($arch): the first never came up"; cat "$work/same.log"
else
    first=("$run_pid" "$run_id" "$run_ns")
    t0=$SECONDS
    start_run same-again:same "" true
    if ! wait_until $stop_bound eval '! child_running "$run_id"'; then
        fail "one folder, two runs ($arch): the second did not stop at once"
        child_kill_group KILL "$run_id"
    fi
    wait "$run_pid"
    rc=$?
    if [ $rc = 0 ] || ! grep -q "in use by another run (pid ${first[0]}" "$work/same-again.log"; then
        fail "one folder, two runs ($arch): exit code $rc"; cat "$work/same-again.log"
    else
        echo "one folder, two runs ($arch): the second stopped after $((SECONDS - t0)) s"
    fi
    run_pid=${first[0]} run_id=${first[1]} run_ns=${first[2]}
    CUPS_SERVER=$run_dir/cups/cups.sock lpstat -r >/dev/null 2>&1 && child_running "$run_id" ||
        fail "one folder, two runs ($arch): the first run was disturbed"
fi
kill -TERM "$run_pid"
wait_until $stop_bound all_gone || fail "one folder, two runs ($arch): the first did not stop"
wait "$run_pid"

# Two runs at once, their X servers started together: each command checks that the server
# behind its DISPLAY is its own Xvfb.
check='n=${DISPLAY#:}
for xpid in $(ss -xlpn | grep "/tmp/.X11-unix/X$n " | sed -n "s/.*pid=\([0-9]*\).*/\1/p"); do
    tr "\0" "\n" </proc/$xpid/environ | grep -qx "BENCH_DIR=$BENCH_DIR" || { echo "foreign server $xpid on $DISPLAY"; exit 1; }
done
[ -n "${xpid:-}" ] && xdpyinfo >/dev/null && echo "display $DISPLAY"'
start_run pair1 xvfb-together sh -c "$check"; p1=$run_pid
start_run pair2 xvfb-together sh -c "$check"; p2=$run_pid
# The barrier stays open until both runs have ended, so that no stand-in can miss it.
if wait_until 120 eval '[ -e "$work/pair1/at-x" ] && [ -e "$work/pair2/at-x" ]'; then
    exec 5>"$barrier"
else
    fail "two runs at once ($arch): the X servers were never started"
    for id in "${started[@]: -2}"; do child_kill_group KILL "$id"; done
fi
wait "$p1"; rc1=$?
wait "$p2"; rc2=$?
exec 5>&-
d1=$(sed -n 's/^display //p' "$work/pair1.log")
d2=$(sed -n 's/^display //p' "$work/pair2.log")
if [ $rc1 != 0 ] || [ $rc2 != 0 ] || [ -z "$d1" ] || [ "$d1" = "$d2" ]; then
    fail "two runs at once ($arch): exit codes $rc1 $rc2, displays '$d1' '$d2'"
    cat "$work/pair1.log" "$work/pair2.log"
else
    echo "two runs at once ($arch): displays $d1 and $d2"
fi

child_kill TERM "$foreign_server"
[ $fails = 0 ]
