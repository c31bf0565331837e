#!/usr/bin/env bash
# Test bench for the suite under Wine.
#
#   scripts/bench.sh install       install what building and testing need (Debian 12, root)
#   scripts/bench.sh run CMD...    start the test environment, run CMD in it, stop it again
#   scripts/bench.sh arch          which build run uses: BENCH_ARCH, i686 (the shipped
#                                  programs) unless it says x86_64
#
# The environment is a Wine prefix of its own (win32 for i686, win64 for x86_64), Xvfb on a
# free display and a private cupsd with test queues. CMD sees WINEPREFIX, DISPLAY, CUPS_SERVER,
# BENCH_DIR, BENCH_CUPS_URI, BENCH_ARCH, BENCH_WINE and the BENCH_QUEUE_* names. Nothing stays
# running once run returns.
#
# 32-bit Wine: where the kernel runs no 32-bit code, run re-enters itself in a private user and
# mount namespace whose own binfmt_misc hands i386 programs to qemu-i386 (qemu-user from
# backports). Nothing is registered for the whole machine.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-$REPO/build/bench}
SELF=$REPO/scripts/bench.sh

PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 cmake make googletest wine wine32:i386 wine64 libcups2:i386
          xvfb xdotool x11-utils imagemagick cups cups-client cups-ipp-utils cups-daemon
          fonts-wine fonts-wqy-microhei locales util-linux iproute2 procps)

# Test queues: a plain name, one with a comma, one in Chinese (CUPS refuses blanks).
BENCH_QUEUE_PLAIN=LabelPlain
BENCH_QUEUE_COMMA=Label,Comma
BENCH_QUEUE_CHINESE=标签打印机

# qemu-user from backports: bookworm's own 7.2 takes over a minute to start each Wine process.
QEMU_I386=/usr/bin/qemu-i386
QEMU_MIN_MAJOR=10

log() { echo "bench: $*" >&2; }
die() { log "$*"; exit 1; }
# A step that fails says which, once.
set -E
trap 'rc=$?; [ -n "${FAILED:-}" ] || { FAILED=1; log "failed (exit code $rc) at line $LINENO: $BASH_COMMAND"; }' ERR

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
        missing+=(update)
    fi
    local p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing ${missing[*]}"
        as_root apt-get update -qq
        local pkgs=("${missing[@]/update/}")
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            ${pkgs[@]} >/dev/null
    fi
    # qemu-user only where 32-bit Wine cannot start by itself.
    /usr/lib/wine/wine --version >/dev/null 2>&1 || install_qemu
    local loc
    for loc in en_US zh_CN; do
        if ! locale -a 2>/dev/null | grep -qix "$loc.utf8"; then
            as_root sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
            grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
            need_locale_gen=1
        fi
    done
    if [ -n "${need_locale_gen:-}" ]; then
        as_root locale-gen >/dev/null
    fi
}

qemu_major() {
    local v
    v=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null) || return 0
    case "$v" in *"install ok installed"*) ;; *) return 0 ;; esac
    v=${v##* }
    v=${v#*:}
    echo "${v%%.*}"
}

# The Debian mirror that this machine's own apt sources use for CODENAME (deb822 or one-line).
debian_mirror() {
    local codename=$1 f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$codename" '
            function flush() { if (uris != "" && found && !done) { print uris; done = 1 } uris = ""; found = 0 }
            /^[ \t]*$/ { flush(); next }
            tolower($1) == "uris:" { uris = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
            END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n "s/^deb *\(\[[^]]*\] *\)\?\([^ ]*\) $codename .*/\2/p" "$f"
    done
}

# qemu-user from CODENAME-backports, in a sources entry of its own. Only the package: the i386
# binfmt registration lives in a private namespace (enter_namespace).
install_qemu() {
    local major
    major=$(qemu_major)
    if [ -n "$major" ] && [ "$major" -ge $QEMU_MIN_MAJOR ]; then return 0; fi
    local codename mirror list=/etc/apt/sources.list.d/bench-backports.sources
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    if [ ! -f "$list" ]; then
        mirror=$(debian_mirror "$codename")
        mirror=${mirror%%$'\n'*}
        [ -n "$mirror" ] || die "no Debian mirror for $codename in this machine's apt sources: cannot add $codename-backports"
        log "adding $codename-backports from $mirror"
        printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$mirror" "$codename" | as_root tee "$list" >/dev/null
    fi
    log "installing qemu-user from $codename-backports"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -t "$codename-backports" qemu-user >/dev/null
    major=$(qemu_major)
    if [ -z "$major" ] || [ "$major" -lt $QEMU_MIN_MAJOR ]; then
        die "32-bit Wine needs qemu-user $QEMU_MIN_MAJOR or later; $codename-backports gave ${major:-none}"
    fi
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

PIDS=()      # Xvfb and cupsd
CMD_PID=     # the command, leader of a session of its own

# Ends the command's session, every Wine process of the prefix (Wine starts some in sessions
# of their own) with its server, then Xvfb and cupsd. Each step is bounded.
stop_env() {
    set +e
    FAILED=${FAILED:-stopped}
    trap '' INT TERM
    if [ -n "$CMD_PID" ]; then
        kill -TERM "$CMD_PID" 2>/dev/null
        pkill -TERM -s "$CMD_PID" 2>/dev/null
    fi
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        /usr/lib/wine/wineserver64 -k >/dev/null 2>&1
        timeout 20 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1
    fi
    if [ -n "$CMD_PID" ]; then
        for _ in $(seq 50); do pgrep -s "$CMD_PID" >/dev/null || break; sleep 0.1; done
        pkill -KILL -s "$CMD_PID" 2>/dev/null
        CMD_PID=
    fi
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    done
    PIDS=()
}

# in_background CMD...: runs CMD and waits for it, so that INT or TERM is handled at once
# rather than once CMD ends (for commands that may take long, such as wineboot).
in_background() {
    "$@" &
    wait $!
}

add_queue() {
    lpadmin -p "$1" -E -v file:/dev/null -m raw 2>/dev/null || lpadmin -p "$1" -E -v file:/dev/null
}

# retry N CMD...: CMD until it succeeds, at most N times, half a second apart.
retry() {
    local n=$1 i; shift
    for ((i = 1; i < n; i++)); do
        "$@" && return 0
        sleep 0.5
    done
    "$@"
}

start_cups() {
    local dir=$BENCH_DIR/cups
    rm -rf "$dir"
    mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state/certs,log}
    chmod 755 "$dir" "$dir"/*
    local port
    port=$(free_port)
    cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel warn
Listen 127.0.0.1:$port
Listen $dir/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
CONF
    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
    PIDS+=($!)
    export CUPS_SERVER=$dir/cups.sock
    export BENCH_CUPS_URI=ipp://127.0.0.1:$port
    local i
    for i in $(seq 100); do
        lpstat -r >/dev/null 2>&1 && break
        sleep 0.1
    done
    lpstat -r >/dev/null 2>&1 || { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null; log "cupsd did not start"; return 1; }
    local q
    for q in "$BENCH_QUEUE_PLAIN" "$BENCH_QUEUE_COMMA" "$BENCH_QUEUE_CHINESE"; do
        # A busy machine's cupsd may refuse a first connection.
        retry 5 add_queue "$q"
        # Jobs stay queued so tests can read them.
        retry 5 cupsdisable "$q"
    done
    export BENCH_QUEUE_PLAIN BENCH_QUEUE_COMMA BENCH_QUEUE_CHINESE
}

# Xvfb picks the first free display itself and reports it (-displayfd), so two runs started
# together cannot pick the same one, and a run only ever talks to the server it started.
start_x() {
    local numfile=$BENCH_DIR/xvfb.display n="" i
    rm -f "$numfile"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >"$BENCH_DIR/xvfb.log" 2>&1 &
    local pid=$!
    PIDS+=($pid)
    for i in $(seq 300); do
        kill -0 $pid 2>/dev/null || break
        n=$(sed -n '1s/^\([0-9][0-9]*\)$/\1/p' "$numfile" 2>/dev/null)
        if [ -n "$n" ]; then
            export DISPLAY=:$n
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    cat "$BENCH_DIR/xvfb.log" >&2 2>/dev/null
    log "Xvfb did not start"
    return 1
}

# Which build run uses: the shipped i686 programs unless BENCH_ARCH says x86_64.
bench_arch() {
    local arch=${BENCH_ARCH:-i686}
    case "$arch" in
        i686|x86_64) echo "$arch" ;;
        *) die "BENCH_ARCH must be i686 or x86_64, not '$arch'" ;;
    esac
}

# 32-bit Wine runs as it is where the kernel runs 32-bit code. Elsewhere run re-enters this
# script in a private user and mount namespace, whose own binfmt_misc (Linux 6.7 and later)
# hands i386 programs to qemu-i386. BENCH_FORCE_QEMU=1 takes that road on any kernel (to test
# the bench itself).
enter_namespace() {
    [ -z "${BENCH_FORCE_QEMU:-}" ] && /usr/lib/wine/wine --version >/dev/null 2>&1 && return 0
    local why="this kernel runs no 32-bit code"
    [ -z "${BENCH_FORCE_QEMU:-}" ] || why="BENCH_FORCE_QEMU is set"
    if [ -z "${BENCH_IN_NS:-}" ]; then
        [ -x "$QEMU_I386" ] || die "32-bit Wine cannot run here: $why and $QEMU_I386 is missing (bench.sh install)"
        command -v unshare >/dev/null || die "32-bit Wine cannot run here: $why and unshare is missing"
        run_namespace "$@"
    fi
    local mnt=$BENCH_DIR/binfmt
    mkdir -p "$mnt"
    mount -t binfmt_misc none "$mnt" 2>/dev/null ||
        die "32-bit Wine cannot run here: $why, and this kernel has no binfmt_misc of a user namespace's own (Linux 6.7 or later)"
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":bench-i386:M::$magic:$mask:$QEMU_I386:FP" >"$mnt/register" ||
        die "32-bit Wine cannot run here: registering $QEMU_I386 failed"
    /usr/lib/wine/wine --version >/dev/null 2>&1 ||
        die "32-bit Wine does not start here, not even through $QEMU_I386"
}

# run_namespace CMD...: run again inside the namespace, and exit with its status. unshare
# ignores INT and TERM while it waits, so a stop is passed on to the run inside, which ends
# its environment; whatever is left after a minute is killed.
run_namespace() {
    BENCH_IN_NS=1 unshare --user --map-root-user --mount --fork --kill-child=TERM \
        bash "$SELF" run "$@" <&0 &
    local ns=$!
    trap "stop_namespace $ns 130" INT
    trap "stop_namespace $ns 143" TERM
    wait $ns
    exit $?
}

stop_namespace() {
    local ns=$1 code=$2 inner
    FAILED=stopped
    trap '' INT TERM
    inner=$(pgrep -P "$ns")
    [ -n "$inner" ] && kill -TERM $inner 2>/dev/null
    for _ in $(seq 600); do kill -0 "$ns" 2>/dev/null || break; sleep 0.1; done
    inner=$(pgrep -P "$ns")
    [ -n "$inner" ] && kill -KILL $inner 2>/dev/null
    wait "$ns" 2>/dev/null
    exit "$code"
}

start_wine() {
    if [ "$BENCH_ARCH" = i686 ]; then
        export BENCH_WINE=/usr/lib/wine/wine WINEARCH=win32
    else
        export BENCH_WINE=/usr/lib/wine/wine64 WINEARCH=win64
        "$BENCH_WINE" --version >/dev/null 2>&1 || die "64-bit Wine ($BENCH_WINE) cannot run on this machine"
    fi
    export WINELOADER=$BENCH_WINE
    export WINEPREFIX=$BENCH_DIR/wineprefix-$WINEARCH
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    mkdir -p "$WINEPREFIX"
    # A persistent server started here holds no test's output open.
    /usr/lib/wine/wineserver64 -p </dev/null >"$BENCH_DIR/wineserver.log" 2>&1
    [ -f "$WINEPREFIX/system.reg" ] || log "creating the Wine prefix $WINEPREFIX"
    in_background "$BENCH_WINE" wineboot -i </dev/null >"$BENCH_DIR/wineboot.log" 2>&1
}

# The command runs in a session of its own (setsid), so that a stop reaches all it started and
# nothing else. INT and TERM interrupt the wait at once; the EXIT trap ends the environment.
run_env() {
    BENCH_ARCH=$(bench_arch)
    export BENCH_ARCH BENCH_DIR
    mkdir -p "$BENCH_DIR"
    [ "$BENCH_ARCH" = x86_64 ] || enter_namespace "$@"
    export LC_ALL=${LC_ALL:-en_US.UTF-8}
    trap stop_env EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    start_cups
    start_x
    start_wine
    log "environment up: DISPLAY=$DISPLAY CUPS_SERVER=$CUPS_SERVER WINEPREFIX=$WINEPREFIX"
    exec 3<&0
    setsid "$@" <&3 3<&- &
    CMD_PID=$!
    exec 3<&-
    local rc=0
    wait $CMD_PID || rc=$?
    FAILED=$rc  # the command's own failure is no failed step
    return $rc
}

case "${1:-}" in
    install) install_packages ;;
    arch) bench_arch ;;
    run) shift; [ $# -gt 0 ] || { echo "usage: $0 run CMD..." >&2; exit 1; }; run_env "$@" ;;
    *) echo "usage: $0 install | arch | run CMD..." >&2; exit 1 ;;
esac
