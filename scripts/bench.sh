#!/usr/bin/env bash
# Test bench for the suite under Wine.
#
#   scripts/bench.sh install       install what building and testing need (Debian 12, root)
#   scripts/bench.sh sudo          where install has something to do, let sudo ask for the
#                                  password now (not root), before install runs as a job
#   scripts/bench.sh run CMD...    start the test environment, run CMD in it, stop it again
#   scripts/bench.sh arch          which build run uses: BENCH_ARCH, i686 (the shipped
#                                  programs) unless it says x86_64
#
# The environment is a Wine prefix of its own (win32 for i686, win64 for x86_64), Xvfb on a
# free display and a private cupsd with test queues. CMD sees WINEPREFIX, DISPLAY, CUPS_SERVER,
# BENCH_DIR, BENCH_CUPS_URI, BENCH_ARCH, BENCH_WINE and the BENCH_QUEUE_* names.
#
# A run lives in a PID namespace of its own, so that when it ends, however it ends, the kernel
# ends every process in it. One run at a time may use a BENCH_DIR. INT or TERM to bench.sh
# stops the run: its Wine prefix is ended first, so that the registry is written.
#
# 32-bit Wine: where the kernel runs no 32-bit code, the run's namespaces include a user
# namespace whose own binfmt_misc hands i386 programs to qemu-i386 (qemu-user from backports).
# Nothing is registered for the whole machine.

# bench.sh parent CMD...: what unshare starts. It stays outside the new PID namespace, whose
# init is its first child, and passes a stop on to it. Once that init has ended, no fork can
# succeed here, so this comes before anything that forks, and uses builtins only.
if [ "${1:-}" = parent ]; then
    shift
    . "${BASH_SOURCE[0]%/*}/children.sh"
    # A stop may come before the init is there or has a handler of its own, and a namespace's init
    # drops a signal it does not handle: the mark tells the init to stop once it has one.
    stopped= passed= init=
    stop() {
        stopped=${stopped:-$1}
        : >>"$BENCH_DIR/run.stop"
        child_kill TERM "$init" && passed=1
    }
    # The init has TERM only: like any command started in the background, it ignores INT.
    trap 'stop 130' INT
    trap 'stop 143' TERM
    exec 3<&0
    setpriv --pdeathsig KILL -- unshare --mount --mount-proc bash "${BASH_SOURCE[0]}" init "$@" <&3 3<&- &
    child_track init $!
    exec 3<&-
    [ -z "$stopped" ] || [ -n "$passed" ] || child_kill TERM "$init"
    while :; do
        rc=0
        wait "${init%%:*}" || rc=$?
        child_running "$init" || break
    done
    exit "${stopped:-$rc}"
fi
# As a namespace's init, a signal with no handler would be ignored: the handler comes first,
# then the mark of a stop that came before it.
if [ "${1:-}" = init ]; then
    trap 'exit 143' TERM
    [ ! -e "$BENCH_DIR/run.stop" ] || exit 143
fi

set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-$REPO/build/bench}
SELF=$REPO/scripts/bench.sh
. "$REPO/scripts/children.sh"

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
die() { log "$*"; FAILED=1; exit 1; }
# A step that fails says which, once.
set -E
trap 'rc=$?; [ -n "${FAILED:-}" ] || { FAILED=1; log "failed (exit code $rc) at line $LINENO: $BASH_COMMAND"; }' ERR

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
has_locale() { locale -a 2>/dev/null | grep -qix "$1.utf8"; }
LOCALES=(en_US zh_CN)

install_packages() {
    local missing=()
    if ! has_i386; then
        as_root dpkg --add-architecture i386
        missing+=(update)
    fi
    local p
    for p in "${PACKAGES[@]}"; do
        installed "$p" || missing+=("$p")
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
    for loc in "${LOCALES[@]}"; do
        if ! has_locale "$loc"; then
            as_root sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
            grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
            need_locale_gen=1
        fi
    done
    if [ -n "${need_locale_gen:-}" ]; then
        as_root locale-gen >/dev/null
    fi
}

# True when install has something to do.
install_needed() {
    has_i386 || return 0
    local p
    for p in "${PACKAGES[@]}"; do
        installed "$p" || return 0
    done
    /usr/lib/wine/wine --version >/dev/null 2>&1 || qemu_new_enough || return 0
    for p in "${LOCALES[@]}"; do
        has_locale "$p" || return 0
    done
    return 1
}

# Where install has something to do and the caller is not root, sudo asks for its password
# now: install may then run as a background job, which cannot read the terminal.
sudo_ahead() {
    if [ "$(id -u)" != 0 ] && install_needed; then
        sudo -v
    fi
}

qemu_new_enough() {
    local major
    major=$(qemu_major)
    [ -n "$major" ] && [ "$major" -ge $QEMU_MIN_MAJOR ]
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
    qemu_new_enough && return 0
    local major codename mirror list=/etc/apt/sources.list.d/bench-backports.sources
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

COMMAND=     # the command, as tracked by child_track
OWN_PREFIX=  # the Wine prefix this run made; never one that it inherited

# The run's end, however it ends: the command gets TERM and up to 5 s to end by itself, then
# every Wine process of the run's own prefix goes with its server (which writes the registry),
# each step bounded, 13 s in all. The kernel ends what is left once this init exits.
stop_env() {
    set +e
    FAILED=${FAILED:-stopped}
    trap '' INT TERM
    child_kill TERM "$COMMAND" && child_gone_within 50 "$COMMAND"
    if [ -n "$OWN_PREFIX" ]; then
        WINEPREFIX=$OWN_PREFIX timeout 4 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1
        WINEPREFIX=$OWN_PREFIX timeout 4 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1
    fi
}

# show_logs FILE...: what of them there is, on stderr. A report of a failure must not fail.
show_logs() {
    cat -- "$@" >&2 2>/dev/null || true
}

# in_background CMD...: runs CMD and waits for it, so that TERM is handled at once rather than
# once CMD ends (for commands that may take long, such as wineboot).
in_background() {
    "$@" &
    wait $!
}

add_queue() {
    lpadmin -p "$1" -E -v file:/dev/null -m raw 2>/dev/null || lpadmin -p "$1" -E -v file:/dev/null
}

# True once the run's own cupsd answers on its socket. lpstat -r alone exits 0 also when no
# scheduler runs.
cups_up() {
    [ -S "$CUPS_SERVER" ] && [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]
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
    local pid=$!
    export CUPS_SERVER=$dir/cups.sock
    export BENCH_CUPS_URI=ipp://127.0.0.1:$port
    local i
    for i in $(seq 300); do
        cups_up && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    cups_up || { show_logs "$dir/log/cupsd.out" "$dir/log/error_log"; die "cupsd did not start"; }
    local q
    for q in "$BENCH_QUEUE_PLAIN" "$BENCH_QUEUE_COMMA" "$BENCH_QUEUE_CHINESE"; do
        add_queue "$q"
        # Jobs stay queued so tests can read them.
        cupsdisable "$q"
    done
    export BENCH_QUEUE_PLAIN BENCH_QUEUE_COMMA BENCH_QUEUE_CHINESE
}

# Xvfb picks the first free display itself and reports it (-displayfd), so two runs started
# together cannot pick the same one, and a run only ever talks to the server it started.
start_x() {
    local numfile=$BENCH_DIR/xvfb.display n="" i
    : >"$numfile"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >"$BENCH_DIR/xvfb.log" 2>&1 &
    local pid=$!
    for i in $(seq 300); do
        kill -0 $pid 2>/dev/null || break
        n=$(sed -n '1s/^\([0-9][0-9]*\)$/\1/p' "$numfile")
        if [ -n "$n" ]; then
            export DISPLAY=:$n
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    show_logs "$BENCH_DIR/xvfb.log"
    die "Xvfb did not start"
}

# Which build run uses: the shipped i686 programs unless BENCH_ARCH says x86_64.
bench_arch() {
    local arch=${BENCH_ARCH:-i686}
    case "$arch" in
        i686|x86_64) echo "$arch" ;;
        *) die "BENCH_ARCH must be i686 or x86_64, not '$arch'" ;;
    esac
}

# Inside the run's user namespace: its own binfmt_misc (Linux 6.7 and later) hands i386
# programs to qemu-i386.
register_qemu() {
    local why=$BENCH_QEMU mnt=$BENCH_DIR/binfmt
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

# One run at a time in a BENCH_DIR: the lock is held until the last process of the run ends.
lock_dir() {
    local lock=$BENCH_DIR/run.lock
    exec {BENCH_LOCK}>>"$lock"
    if ! flock -n "$BENCH_LOCK"; then
        die "$BENCH_DIR is in use by another run ($(head -c 300 "$lock" 2>/dev/null || true)); set BENCH_DIR to another folder"
    fi
    printf 'pid %s: bench.sh run %s' $$ "$*" >"$lock"
}

# The namespaces a run lives in: a PID namespace, and a user namespace where the caller may not
# make one otherwise or where qemu-i386 must be registered. The run's init adds a mount
# namespace with its own /proc. Tried here first, so that a run that cannot have them stops at
# once and says why.
namespace_flags() {
    local tries=() flags why
    [ "$(id -u)" = 0 ] && [ -z "$BENCH_QEMU" ] && tries+=("--pid")
    tries+=("--user --map-root-user --pid")
    for flags in "${tries[@]}"; do
        if why=$(unshare $flags --fork unshare --mount --mount-proc true 2>&1); then
            echo "$flags"
            return 0
        fi
    done
    die "a run needs a PID namespace of its own, and none can be made here: ${why:-unshare failed}"
}

# Prefixes are copies of a template, one for each arch, that wineboot makes once. In the template,
# each copy that wineboot made of one of Wine's own PE files (575 of its 590 MB) is a link to that
# file, so that a prefix takes some 13 MB of its own. Wine would update such a prefix in place,
# through its links: its own update is off, and a template or prefix made for another Wine (the
# time of its wine.inf, which Wine's own check uses) is made anew instead.
TEMPLATES=$REPO/build/wine-templates
WINE_INF=/usr/share/wine/wine.inf

# wine_stamp: what a prefix made for this Wine keeps in .bench-stamp.
wine_stamp() { stat -c %Y "$WINE_INF"; }

# made_for_this_wine DIR: true when the prefix or template DIR was made for this Wine.
made_for_this_wine() {
    [ "$(cat "$1/.bench-stamp" 2>/dev/null)" = "$(wine_stamp)" ]
}

# link_wine_files DIR: each file in DIR that is a copy of one of Wine's own PE files becomes a
# link to that file.
link_wine_files() {
    python3 - "$1" /usr/lib/*/wine/*-windows <<'PY'
import filecmp, os, sys
own = {}
for folder in sys.argv[2:]:
    for name in os.listdir(folder):
        own.setdefault(name.lower(), []).append(os.path.join(folder, name))
for root, _, names in os.walk(sys.argv[1]):
    for name in names:
        path = os.path.join(root, name)
        if os.path.islink(path):
            continue
        for source in own.get(name.lower(), ()):
            if os.path.getsize(source) == os.path.getsize(path) and filecmp.cmp(source, path, False):
                os.symlink(source, path + ".link")
                os.replace(path + ".link", path)
                break
PY
}

# remove_prefix DIR...: each goes, its stamp first, so that a stop midway leaves nothing that
# passes for whole.
remove_prefix() {
    local dir
    for dir; do
        rm -f "$dir/.bench-stamp"
        rm -rf "$dir"
    done
}

# make_template DIR: wineboot makes a prefix in DIR.new (its output in DIR.log); once its server
# has ended, its copies become links, and it is renamed DIR.
make_template() {
    local new=$1.new
    log "making the Wine prefix template $1"
    remove_prefix "$1" "$new"
    mkdir -p "$new"
    in_background env WINEPREFIX="$new" "$BENCH_WINE" wineboot -i </dev/null >"$1.log" 2>&1 &&
        in_background env WINEPREFIX="$new" /usr/lib/wine/wineserver64 -w ||
        { show_logs "$1.log"; die "wineboot could not make the Wine prefix template $1"; }
    link_wine_files "$new"
    echo disable >"$new/.update-timestamp"
    wine_stamp >"$new/.bench-stamp"
    mv "$new" "$1"
}

# new_prefix: WINEPREFIX becomes a copy of the template, made first if need be. One run at a
# time makes or copies a template.
new_prefix() {
    local template=$TEMPLATES/wineprefix-$WINEARCH lock
    mkdir -p "$TEMPLATES"
    exec {lock}>>"$template.lock"
    in_background flock "$lock"
    made_for_this_wine "$template" || make_template "$template"
    log "making the Wine prefix $WINEPREFIX"
    remove_prefix "$WINEPREFIX" "$WINEPREFIX.new"
    cp -a "$template" "$WINEPREFIX.new"
    mv "$WINEPREFIX.new" "$WINEPREFIX"
    exec {lock}>&-
}

start_wine() {
    if [ "$BENCH_ARCH" = i686 ]; then
        export BENCH_WINE=/usr/lib/wine/wine WINEARCH=win32
    else
        export BENCH_WINE=/usr/lib/wine/wine64 WINEARCH=win64
        "$BENCH_WINE" --version >/dev/null 2>&1 || die "64-bit Wine ($BENCH_WINE) cannot run on this machine"
    fi
    export WINELOADER=$BENCH_WINE
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    OWN_PREFIX=$BENCH_DIR/wineprefix-$WINEARCH
    export WINEPREFIX=$OWN_PREFIX
    made_for_this_wine "$WINEPREFIX" || new_prefix
    # A persistent server started here holds no test's output open.
    /usr/lib/wine/wineserver64 -p </dev/null >"$BENCH_DIR/wineserver.log" 2>&1
    in_background "$BENCH_WINE" wineboot -i </dev/null >"$BENCH_DIR/wineboot.log" 2>&1
}

# bench.sh run: checks, takes BENCH_DIR, and becomes unshare, whose child (the parent branch at
# the top) starts the run's init.
run() {
    BENCH_ARCH=$(bench_arch) || exit 1
    mkdir -p "$BENCH_DIR"
    BENCH_DIR=$(cd "$BENCH_DIR" && pwd)
    # Why 32-bit Wine needs qemu-i386, if it does. BENCH_FORCE_QEMU=1 takes that road on any
    # kernel (to test the bench itself).
    BENCH_QEMU=
    if [ "$BENCH_ARCH" = x86_64 ]; then
        :
    elif [ -n "${BENCH_FORCE_QEMU:-}" ]; then
        BENCH_QEMU="BENCH_FORCE_QEMU is set"
    elif ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        BENCH_QEMU="this kernel runs no 32-bit code"
    fi
    [ -z "$BENCH_QEMU" ] || [ -x "$QEMU_I386" ] ||
        die "32-bit Wine cannot run here: $BENCH_QEMU and $QEMU_I386 is missing (bench.sh install)"
    lock_dir "$@"
    rm -f "$BENCH_DIR/run.stop"
    local flags
    flags=$(namespace_flags) || exit 1
    export BENCH_ARCH BENCH_DIR BENCH_QEMU
    exec unshare $flags bash "$SELF" parent "$@"
}

# The run's init: the environment, the command, and the stop.
run_init() {
    [ -z "$BENCH_QEMU" ] || register_qemu
    export LC_ALL=${LC_ALL:-en_US.UTF-8}
    trap stop_env EXIT
    start_cups
    start_x
    start_wine
    log "environment up: DISPLAY=$DISPLAY CUPS_SERVER=$CUPS_SERVER WINEPREFIX=$WINEPREFIX"
    exec 3<&0
    "$@" <&3 3<&- &
    child_track COMMAND $!
    exec 3<&-
    local rc=0
    wait "${COMMAND%%:*}" || rc=$?
    FAILED=$rc  # the command's own failure is no failed step
    [ $rc = 0 ] || log "the command ended with exit code $rc: $*"
    return $rc
}

case "${1:-}" in
    install) install_packages ;;
    sudo) sudo_ahead ;;
    arch) bench_arch ;;
    run) shift; [ $# -gt 0 ] || { echo "usage: $0 run CMD..." >&2; exit 1; }; run "$@" ;;
    init) shift; run_init "$@" ;;
    *) echo "usage: $0 install | arch | run CMD..." >&2; exit 1 ;;
esac
