# Sourced by scripts that signal processes they started. Bash reaps a background child as soon
# as it ends, and its number may then go to another process; so a child is named by its number,
# its parent and its start time, and signalled only while /proc still shows that same process.
# Builtins only, but for child_gone_within: usable where a fork is not (the parent of the
# bench's namespace).
#
#   cmd & child_track VAR $!       VAR names the child
#   child_running "$VAR"           true while it is still there and has not ended
#   child_gone_within TENTHS "$VAR"  true once it has ended, false while it is still there after
#                                  TENTHS tenths of a second
#   child_kill SIG "$VAR"          signals it, if it is still there
#   child_kill_group SIG "$VAR"    signals its process group, if it (the leader) is still there

# child_stat PID: sets child_state, child_ppid and child_start from /proc; false when there is
# no PID.
child_stat() {
    local line
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
    local -a f=(${line##*) })
    child_state=${f[0]} child_ppid=${f[1]} child_start=${f[19]}
}

child_track() {
    if child_stat "$2"; then
        printf -v "$1" '%s:%s:%s' "$2" "$child_ppid" "$child_start"
    else
        printf -v "$1" '%s:gone' "$2"
    fi
}

child_running() {
    local pid=${1%%:*}
    [ -n "$pid" ] && child_stat "$pid" && [ "$child_state" != Z ] &&
        [ "$pid:$child_ppid:$child_start" = "$1" ]
}

child_gone_within() {
    local i
    for ((i = 0; i < $1; i++)); do
        child_running "$2" || return 0
        sleep 0.1
    done
    ! child_running "$2"
}

child_kill() {
    child_running "$2" && kill -"$1" "${2%%:*}" 2>/dev/null
}

child_kill_group() {
    child_running "$2" && kill -"$1" -- "-${2%%:*}" 2>/dev/null
}
