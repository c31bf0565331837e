#!/usr/bin/env bash
# Test bench for the suite under Wine.
#
#   scripts/bench.sh install       install what building and testing need (Debian 12, root)
#   scripts/bench.sh run CMD...    start the test environment, run CMD in it, stop it again
#   scripts/bench.sh arch          which build the tests run: x86_64, or i686 when BENCH_ARCH
#                                  asks for it and 32-bit Wine can run here
#
# The environment is a Wine prefix of its own, Xvfb on a free display and a private cupsd
# with test queues. CMD sees WINEPREFIX, DISPLAY, CUPS_SERVER, BENCH_DIR, BENCH_CUPS_URI
# BENCH_ARCH (i686 or x86_64: which build the tests run), BENCH_WINE and the BENCH_QUEUE_*
# names. Nothing stays running once run returns.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_DIR=${BENCH_DIR:-$REPO/build/bench}

PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 cmake make googletest wine wine32:i386 wine64 libcups2:i386
          xvfb xdotool x11-utils imagemagick cups cups-client cups-ipp-utils cups-daemon
          fonts-wine fonts-wqy-microhei locales)

# Test queues: a plain name, one with a comma, one in Chinese (CUPS refuses blanks).
BENCH_QUEUE_PLAIN=LabelPlain
BENCH_QUEUE_COMMA=Label,Comma
BENCH_QUEUE_CHINESE=标签打印机

log() { echo "bench: $*" >&2; }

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

free_display() {
    local n
    for n in $(seq 90 150); do
        if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
            echo $n
            return
        fi
    done
    return 1
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

PIDS=()

stop_env() {
    set +e
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        /usr/lib/wine/wineserver64 -k >/dev/null 2>&1
        timeout 20 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1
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
        lpadmin -p "$q" -E -v file:/dev/null -m raw 2>/dev/null || lpadmin -p "$q" -E -v file:/dev/null
        # Jobs stay queued so tests can read them.
        cupsdisable "$q"
    done
    export BENCH_QUEUE_PLAIN BENCH_QUEUE_COMMA BENCH_QUEUE_CHINESE
}

start_x() {
    local n i
    for _ in 1 2 3 4 5; do
        n=$(free_display)
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$BENCH_DIR/xvfb.log" 2>&1 &
        local pid=$!
        export DISPLAY=:$n
        for i in $(seq 100); do
            if xdpyinfo >/dev/null 2>&1; then
                PIDS+=($pid)
                return 0
            fi
            kill -0 $pid 2>/dev/null || break  # display taken meanwhile: next one
            sleep 0.1
        done
        kill $pid 2>/dev/null
    done
    log "Xvfb did not start"
    return 1
}

# Which build the tests run. 32-bit Wine needs a kernel that runs 32-bit code, which these
# machines lack, so the default is the x86_64 build of the same sources under 64-bit Wine;
# BENCH_ARCH=i686 asks for the shipped 32-bit build where the kernel allows it.
bench_arch() {
    local arch=${BENCH_ARCH:-x86_64}
    if [ "$arch" = i686 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        log "32-bit Wine cannot run on this kernel; use the x86_64 build"
        return 1
    fi
    echo "$arch"
}

start_wine() {
    BENCH_ARCH=$(bench_arch)
    export BENCH_ARCH
    if [ "$BENCH_ARCH" = i686 ]; then
        export BENCH_WINE=/usr/lib/wine/wine WINEARCH=win32
    else
        export BENCH_WINE=/usr/lib/wine/wine64 WINEARCH=win64
    fi
    export WINELOADER=$BENCH_WINE
    export WINEPREFIX=$BENCH_DIR/wineprefix-$WINEARCH
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml="
    mkdir -p "$WINEPREFIX"
    # A persistent server started here holds no test's output open.
    /usr/lib/wine/wineserver64 -p </dev/null >"$BENCH_DIR/wineserver.log" 2>&1
    [ -f "$WINEPREFIX/system.reg" ] || log "creating the Wine prefix $WINEPREFIX"
    "$BENCH_WINE" wineboot -i </dev/null >"$BENCH_DIR/wineboot.log" 2>&1
}

run_env() {
    mkdir -p "$BENCH_DIR"
    export LC_ALL=${LC_ALL:-en_US.UTF-8}
    trap stop_env EXIT
    trap 'exit 130' INT TERM
    start_cups
    start_x
    start_wine
    log "environment up: DISPLAY=$DISPLAY CUPS_SERVER=$CUPS_SERVER WINEPREFIX=$WINEPREFIX"
    set +e
    "$@"
    local rc=$?
    set -e
    return $rc
}

case "${1:-}" in
    install) install_packages ;;
    arch) bench_arch ;;
    run) shift; [ $# -gt 0 ] || { echo "usage: $0 run CMD..." >&2; exit 1; }; run_env "$@" ;;
    *) echo "usage: $0 install | arch | run CMD..." >&2; exit 1 ;;
esac
