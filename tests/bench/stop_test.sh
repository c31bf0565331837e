#!/usr/bin/env bash
# stop_test.sh ARCH WORKDIR: the test environment itself (scripts/bench.sh run).
# - A run whose command started a Wine program and sleeps ends everything it started within
#   15 s of a stop: INT to its process group (a terminal's Ctrl-C), TERM to bench.sh alone (a CI
#   time-out), TERM twice, or KILL to its process group or to bench.sh alone. Stopped by INT or
#   TERM, it exits 130 or 143, the command's own tear-down on TERM runs to its end, and the
#   prefix's registry is written.
# - TERM at any moment of a run's start ends it, and its command never runs.
# - A run stopped while its init starts, before its cupsd is up or before Wine is up ends
#   everything too.
# - A cupsd that exits at once: the run fails and says so.
# - A Wine server that no run started, whose WINEPREFIX every run here inherits, survives them all.
# - A cupsd that is slow to start is waited for.
# - A new prefix links Wine's own files rather than copying them, with Wine's own update off; a
#   template or prefix made for another Wine is made anew; Wine's own files are never written.
# - A second run in the same BENCH_DIR stops at once and names the run that holds it.
# - Two runs whose X servers start at the same moment each get one of their own.
# Stand-ins for setpriv, cupsd and Xvfb, found first on PATH, hold a run at a stage. Every wait
# is bounded. Exit code 0 when every case passed.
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
begun=$work/begun  # its time is when the test began
: >"$begun"
started=()  # the runs, each the leader of a process group of its own
declare -A run_dirs=()
foreign_server=
cleanup() {
    local id dir
    for id in "${started[@]}"; do child_kill_group KILL "$id"; done
    for dir in "${!run_dirs[@]}"; do leftovers "$dir" "" kill >/dev/null; done
    child_kill KILL "$foreign_server"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# sh_quote TEXT: TEXT as one word of a shell script.
sh_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# Stand-ins: each notes in BENCH_DIR that the run reached it.
fakes=$work/fakes
rm -rf "$fakes" && mkdir -p "$fakes"/{setpriv-slow,cupsd-hangs,cupsd-dies,cupsd-slow,xvfb-hangs,xvfb-together}
real_cupsd=$(PATH=$PATH:/usr/sbin command -v cupsd)
real_xvfb=$(command -v Xvfb)
real_setpriv=$(command -v setpriv)
stand_in() {
    printf '#!/bin/sh\n: >"$BENCH_DIR/at-%s"\n%s\n' "$2" "$3" >"$fakes/$1"
    chmod +x "$fakes/$1"
}
# The namespace's init is this stand-in for 2 s, with no TERM handler yet.
stand_in setpriv-slow/setpriv init "sleep 2; exec $(sh_quote "$real_setpriv") \"\$@\""
stand_in cupsd-hangs/cupsd cupsd 'exec sleep 100000'
stand_in cupsd-dies/cupsd cupsd 'exit 1'
stand_in cupsd-slow/cupsd cupsd "sleep 4; exec $(sh_quote "$real_cupsd") \"\$@\""
stand_in xvfb-hangs/Xvfb x 'exec sleep 100000'
# Every such Xvfb waits until the test opens the barrier, then all start at once.
barrier=$fakes/barrier
mkfifo "$barrier"
stand_in xvfb-together/Xvfb x "exec 4<$(sh_quote "$barrier"); exec 4<&-; exec $(sh_quote "$real_xvfb") \"\$@\""

# A Wine server of a prefix that is no run's, as a person's own Wine would be.
foreign=$work/foreign-prefix
mkdir -p "$foreign"
WINEPREFIX=$foreign /usr/lib/wine/wineserver64 -f -p >/dev/null 2>&1 &
child_track foreign_server $!

# start_run NAME[:FOLDER] STAND_INS CMD...: bench.sh run CMD in WORK/FOLDER (NAME unless
# given), its output in WORK/NAME.log, with the stand-ins of FAKES/STAND_INS first on PATH (""
# for none), as a terminal would start it: a process group of its own, INT handled by default.
# A shell of its own waits for it and ends with its exit code, so that this one has no notice
# of a run killed to print. Sets run_pid and run_id (bench.sh), run_job (that shell), run_dir.
start_run() {
    local name=${1%%:*} path=$PATH fifo
    run_dir=$work/${1#*:}
    shift
    [ -z "$1" ] || path=$fakes/$1:$PATH
    shift
    mkdir -p "$run_dir"
    run_dirs[$run_dir]=1
    rm -f "$run_dir"/at-* "$work/$name.log"
    fifo=$work/$name.pid
    rm -f "$fifo" && mkfifo "$fifo"
    {
        PATH=$path WINEPREFIX=$foreign BENCH_DIR=$run_dir BENCH_ARCH=$arch python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' bash "$bench" run "$@" >"$work/$name.log" 2>&1 </dev/null &
        echo $! >"$fifo"
        wait $!
    } 2>/dev/null &
    run_job=$!
    run_pid= run_ns=
    read -t 60 -r run_pid <>"$fifo" || fail "$name: no run started"
    rm -f "$fifo"
    child_track run_id "${run_pid:-0}"
    started+=("$run_id")
}

# use_run PID ID JOB DIR [NS]: the run that the helpers below act on.
use_run() { run_pid=$1 run_id=$2 run_job=$3 run_dir=$4 run_ns=${5:-}; }

# note_ns: once bench.sh has made the run's PID namespace, remembers it.
note_ns() {
    local ns
    [ -n "$run_ns" ] && return 0
    ns=$(readlink "/proc/$run_pid/ns/pid_for_children" 2>/dev/null) || return 0
    [ "$ns" = "$(readlink /proc/self/ns/pid)" ] || run_ns=$ns
}

# leftovers DIR NS [kill]: the processes of the run in DIR, those in its PID namespace NS (if
# known) and any other whose environment names DIR; with "kill", each is also killed, through a
# pidfd taken before it is looked at, so that a pid that has gone to another process is spared.
leftovers() {
    python3 - "$1" "$2" "${3:-}" <<'PY'
import os, signal, sys
folder, ns, kill = sys.argv[1], sys.argv[2], sys.argv[3] == "kill"
names = ("BENCH_DIR=" + folder).encode(), ("WINEPREFIX=" + folder + "/").encode()
def hit(pid):
    if ns != "" and os.readlink(f"/proc/{pid}/ns/pid") == ns:
        return True
    env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
    return names[0] in env or any(e.startswith(names[1]) for e in env)
for pid in filter(str.isdigit, os.listdir("/proc")):
    fd = -1
    try:
        if kill:
            fd = os.pidfd_open(int(pid))
        if hit(pid):
            cmd = open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ")
            print(pid, cmd[:100].decode(errors="replace"))
            if fd >= 0:
                signal.pidfd_send_signal(fd, signal.SIGKILL)
    except OSError:
        pass
    finally:
        if fd >= 0:
            os.close(fd)
PY
}

# wait_until SECONDS CMD...: true once CMD succeeds, polled every 0.2 s.
wait_until() {
    local end=$((SECONDS + $1)); shift
    while :; do
        "$@" && return 0
        [ $SECONDS -lt $end ] || return 1
        sleep 0.2
    done
}

running() { child_running "$run_id"; }
over() { ! running; }
# wait_stage SECONDS CMD...: as wait_until, but false as soon as the run has ended.
wait_stage() {
    local seconds=$1; shift
    wait_until "$seconds" or_over "$@" && "$@"
}
or_over() { "$@" || over; }

has_program() { note_ns; leftovers "$run_dir" "$run_ns" | grep -qi "$1"; }
reached() { note_ns; [ -e "$run_dir/at-$1" ]; }
all_gone() { over && [ -z "$(leftovers "$run_dir" "$run_ns")" ]; }
cups_answers() {
    [ "$(CUPS_SERVER=$run_dir/cups/cups.sock LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]
}

# kill_run: ends the run and everything of it.
kill_run() {
    note_ns
    child_kill_group KILL "$run_id"
    leftovers "$run_dir" "$run_ns" kill >/dev/null
}

# end_run SECONDS: once the run has ended, its exit code is in run_rc. A run still there after
# SECONDS is killed, with everything of it, and end_run is false.
end_run() {
    local rc=0
    wait_until "$1" over || { rc=1; kill_run; }
    wait "$run_job"
    run_rc=$?
    return $rc
}

# gone_within SECONDS WHAT: true once everything of the run has ended; else fails, lists what
# is left and kills it.
gone_within() {
    local t0=$SECONDS
    if wait_until "$1" all_gone; then
        return 0
    fi
    fail "$2: still running $((SECONDS - t0)) s after the signal:"
    leftovers "$run_dir" "$run_ns"
    kill_run
    return 1
}

# The command of a stop case: writes a registry value, starts notepad and sleeps; on TERM, its
# tear-down takes a second, then runs a Wine program.
command=(sh -c 'trap "" INT
    teardown() {
        : >"$BENCH_DIR/at-teardown"
        sleep 1
        "$BENCH_WINE" reg add "HKCU\Software\BenchStopTest" /v TornDown /d "$STOP_TEST_MARK" /f >/dev/null 2>&1 &&
            : >"$BENCH_DIR/at-torn-down"
        exit 0
    }
    trap teardown TERM
    "$BENCH_WINE" reg add "HKCU\Software\BenchStopTest" /v Mark /d "$STOP_TEST_MARK" /f >/dev/null 2>&1
    "$BENCH_WINE" notepad >/dev/null 2>&1 &
    sleep 100000 & wait $!')

# stop_case NAME HOW STAGE [CODE]: a run stopped by HOW (int-group, term-pid, term-twice,
# kill-group or kill-pid) once it has reached STAGE: "command" (notepad runs), "init" (the
# init is starting), "cupsd" or "x" (the stand-in hangs). Everything of the run must end within
# the bound, and bench.sh exit with CODE. A stop of the command by INT or TERM lets its tear-down
# end, and writes the prefix's registry.
stop_case() {
    local name=$1 how=$2 stage=$3 code=${4:-}
    export STOP_TEST_MARK=mark-$$-$RANDOM
    case $stage in
        command) start_run stop "" "${command[@]}"
                 wait_stage 600 has_program notepad.exe ;;
        init) start_run stop setpriv-slow "${command[@]}"
              wait_stage 120 reached init ;;
        cupsd) start_run stop cupsd-hangs "${command[@]}"
               wait_stage 120 reached cupsd ;;
        x) start_run stop xvfb-hangs "${command[@]}"
           wait_stage 120 reached x ;;
    esac || { fail "$name: the run never reached the stage"; cat "$work/stop.log"; kill_run; end_run 0; return; }
    local t0=$SECONDS
    case $how in
        int-group) child_kill_group INT "$run_id" ;;
        term-pid) child_kill TERM "$run_id" ;;
        # The second comes while the first stop is under way: during the command's tear-down.
        term-twice) child_kill TERM "$run_id"
                    if wait_stage $stop_bound reached teardown; then
                        child_kill TERM "$run_id"
                    else
                        fail "$name: the command's tear-down never began"
                    fi ;;
        kill-group) child_kill_group KILL "$run_id" ;;
        kill-pid) child_kill KILL "$run_id" ;;
    esac
    gone_within $stop_bound "$name" && echo "$name: everything ended $((SECONDS - t0)) s after the signal"
    end_run 0
    [ -z "$code" ] || [ "$run_rc" = "$code" ] || { fail "$name: bench.sh exit code $run_rc, not $code"; cat "$work/stop.log"; }
    if [ $stage = command ] && [ -n "$code" ]; then
        [ -e "$run_dir/at-torn-down" ] || fail "$name: the command's tear-down was cut short"
        local reg
        for reg in Mark TornDown; do
            grep -qs "\"$reg\"=\"$STOP_TEST_MARK\"" "$run_dir"/wineprefix-*/user.reg ||
                fail "$name: the prefix's registry was not written ($reg)"
        done
    fi
    child_running "$foreign_server" || fail "$name: the foreign Wine server is gone"
}

stop_cases() {
    local road=$1
    stop_case "Ctrl-C during the command ($road)" int-group command 130
    stop_case "TERM to bench.sh alone during the command ($road)" term-pid command 143
    stop_case "TERM twice to bench.sh during the command ($road)" term-twice command 143
    stop_case "KILL to the process group during the command ($road)" kill-group command
    stop_case "KILL to bench.sh alone during the command ($road)" kill-pid command
}
stop_cases "$arch"
stop_case "TERM to bench.sh while its init starts ($arch)" term-pid init 143
stop_case "TERM to bench.sh before cupsd is up ($arch)" term-pid cupsd 143
stop_case "TERM to bench.sh before Wine is up ($arch)" term-pid x 143
# 32-bit Wine through qemu-i386 also where the kernel runs 32-bit code, if qemu-user is there.
if [ "$arch" = i686 ] && [ -x /usr/bin/qemu-i386 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export BENCH_FORCE_QEMU=1
    stop_cases "i686 through qemu"
    unset BENCH_FORCE_QEMU
fi

# TERM at moments of a run's start: 0 to 100 ms after it began, and 0 to 60 ms after its PID
# namespace was made, when its init has just been forked and has no handler yet. The run must
# end within the bound, and its command, which would end 3 s after it began, never end. After
# three lost stops the sweep gives up. Waits shorter than a second go without a fork: the
# namespace is spun for, a pause is a read that times out.
mkfifo "$fakes/tick"
exec {tick}<>"$fakes/tick"
pause_ms() {
    local s
    printf -v s '%d.%03d' $(($1 / 1000)) $(($1 % 1000))
    read -r -t "$s" -u "$tick"
}
ns_made() { ! [ "/proc/$run_pid/ns/pid_for_children" -ef /proc/self/ns/pid ]; }
early=(sh -c 'sleep 3; : >"$BENCH_DIR/at-command-end"')
lost=()
for moment in start+{0..100..20} namespace+{0..60..2}; do
    start_run early "" "${early[@]}"
    if [ "${moment%+*}" = namespace ]; then
        end=$((SECONDS + 60))
        until ns_made || [ $SECONDS -ge $end ]; do :; done
    fi
    pause_ms "${moment#*+}"
    child_kill TERM "$run_id"
    if ! wait_until $stop_bound all_gone; then
        lost+=("$moment ms: still running after $stop_bound s")
        kill_run
    fi
    end_run 0
    if [ -e "$run_dir/at-command-end" ]; then
        lost+=("$moment ms: the command ran to its end")
    elif [ "$run_rc" != 143 ]; then
        lost+=("$moment ms: bench.sh exit code $run_rc, not 143")
    fi
    [ ${#lost[@]} -lt 3 ] || break
done
exec {tick}<&-
if [ ${#lost[@]} = 0 ]; then
    echo "TERM in a run's first moments ($arch): every run stopped"
else
    fail "TERM in a run's first moments ($arch): ${#lost[@]} stops lost:"
    printf '  %s\n' "${lost[@]}"
    cat "$work/early.log"
fi

# A cupsd that exits at once, leaving no log: the run fails and says why.
start_run dead cupsd-dies true
if ! end_run 120; then
    fail "a cupsd that exits at once ($arch): the run did not end"
elif [ "$run_rc" = 0 ] || ! grep -qx "bench: cupsd did not start" "$work/dead.log"; then
    fail "a cupsd that exits at once ($arch): exit code $run_rc, and no word of cupsd"; cat "$work/dead.log"
else
    echo "a cupsd that exits at once ($arch): the run failed with exit code $run_rc and said so"
fi
gone_within $stop_bound "a cupsd that exits at once ($arch)"
child_running "$foreign_server" || fail "a cupsd that exits at once ($arch): the foreign Wine server is gone"

# A slow cupsd: the run waits until its own scheduler answers.
start_run slow cupsd-slow true
if ! end_run 600; then
    fail "a cupsd slow to start ($arch): the run did not end"; cat "$work/slow.log"
elif [ "$run_rc" = 0 ]; then
    echo "a cupsd slow to start ($arch): waited for"
else
    fail "a cupsd slow to start ($arch): bench.sh exit code $run_rc"; cat "$work/slow.log"
fi

# A run's new prefix is a copy of its arch's template, in which each of Wine's own PE files is a
# link to that file (some 13 MB of its own, not 600), and Wine's own update, which would write
# through the links, is off. A template and a prefix made for another Wine are made anew.
winearch=win32
[ "$arch" = i686 ] || winearch=win64
prefix=$work/prefix/wineprefix-$winearch
template=$repo/build/wine-templates/wineprefix-$winearch
wine_stamp=$(stat -c %Y /usr/share/wine/wine.inf)
# prefix_check WHAT DIR...: a run in WORK/prefix ended well, and each DIR is such a prefix.
prefix_check() {
    local what="prefixes ($arch): $1" dir size; shift
    if ! end_run 600 || [ "$run_rc" != 0 ]; then
        fail "$what: exit code $run_rc"; cat "$work/prefix.log"; return
    fi
    for dir; do
        case $(readlink "$dir/drive_c/windows/system32/kernel32.dll") in
            /usr/lib/*/wine/*-windows/kernel32.dll) ;;
            *) fail "$what: $dir holds no link to Wine's kernel32.dll"; continue ;;
        esac
        size=$(du -sm "$dir" | cut -f1)
        [ "$size" -lt 64 ] || fail "$what: $dir takes $size MB"
        [ "$(cat "$dir/.update-timestamp")" = disable ] || fail "$what: Wine's update is on in $dir"
        [ "$(cat "$dir/.bench-stamp")" = "$wine_stamp" ] || fail "$what: $dir is not made for this Wine"
    done
}
start_run prefix "" true
prefix_check "a new prefix" "$prefix" "$template"
echo 1 >"$template/.bench-stamp"
echo 1 >"$prefix/.bench-stamp"
: >"$prefix/stale-mark"
start_run prefix "" true
prefix_check "made for another Wine" "$prefix" "$template"
if [ -e "$prefix/stale-mark" ] || ! grep -q "making the Wine prefix template" "$work/prefix.log"; then
    fail "prefixes ($arch): a template and a prefix made for another Wine were kept"
else
    echo "prefixes ($arch): each links Wine's own files, and is made anew for another Wine"
fi

# The same folder twice: the second run stops at once and names the first, which goes on.
start_run same "" sleep 100000
if ! wait_stage 600 eval 'note_ns; grep -q "environment up" "$work/same.log"'; then
    fail "one folder, two runs ($arch): the first never came up"; cat "$work/same.log"
else
    first=("$run_pid" "$run_id" "$run_job" "$run_dir" "$run_ns")
    t0=$SECONDS
    start_run same-again:same "" true
    if ! end_run $stop_bound; then
        fail "one folder, two runs ($arch): the second did not stop at once"
    elif [ "$run_rc" = 0 ] || ! grep -q "in use by another run (pid ${first[0]}" "$work/same-again.log"; then
        fail "one folder, two runs ($arch): exit code $run_rc"; cat "$work/same-again.log"
    else
        echo "one folder, two runs ($arch): the second stopped after $((SECONDS - t0)) s"
    fi
    use_run "${first[@]}"
    cups_answers && running || fail "one folder, two runs ($arch): the first run was disturbed"
fi
child_kill TERM "$run_id"
gone_within $stop_bound "one folder, two runs ($arch): the first"
end_run 0

# Two runs at once, their X servers started together: each command checks that the server
# behind its DISPLAY is its own Xvfb.
check='n=${DISPLAY#:}
for xpid in $(ss -xlpn | grep "/tmp/.X11-unix/X$n " | sed -n "s/.*pid=\([0-9]*\).*/\1/p"); do
    tr "\0" "\n" </proc/$xpid/environ | grep -qx "BENCH_DIR=$BENCH_DIR" || { echo "foreign server $xpid on $DISPLAY"; exit 1; }
done
[ -n "${xpid:-}" ] && xdpyinfo >/dev/null && echo "display $DISPLAY"'
start_run pair1 xvfb-together sh -c "$check"
pair1=("$run_pid" "$run_id" "$run_job" "$run_dir")
start_run pair2 xvfb-together sh -c "$check"
pair2=("$run_pid" "$run_id" "$run_job" "$run_dir")
# The barrier stays open until both runs have ended, so that no stand-in can miss it; opened
# for reading and writing, it cannot block.
if wait_until 120 eval '[ -e "$work/pair1/at-x" ] && [ -e "$work/pair2/at-x" ]'; then
    exec 5<>"$barrier"
    bound=600
else
    fail "two runs at once ($arch): the X servers were never started"
    bound=0
fi
use_run "${pair1[@]}"
end_run $bound || fail "two runs at once ($arch): the first run did not end"
rc1=$run_rc
use_run "${pair2[@]}"
end_run $bound || fail "two runs at once ($arch): the second run did not end"
rc2=$run_rc
exec 5>&-
d1=$(sed -n 's/^display //p' "$work/pair1.log")
d2=$(sed -n 's/^display //p' "$work/pair2.log")
if [ $rc1 != 0 ] || [ $rc2 != 0 ] || [ -z "$d1" ] || [ "$d1" = "$d2" ]; then
    fail "two runs at once ($arch): exit codes $rc1 $rc2, displays '$d1' '$d2'"
    cat "$work/pair1.log" "$work/pair2.log"
else
    echo "two runs at once ($arch): displays $d1 and $d2"
fi

[ -z "$(find /usr/lib/*/wine/*-windows -newer "$begun" | head -5)" ] ||
    fail "Wine's own files ($arch): written during the test"

child_kill TERM "$foreign_server"
[ $fails = 0 ]
