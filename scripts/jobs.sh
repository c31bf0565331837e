# Sourced by the top-level commands (test.sh, demo.sh): every step runs as a job, each in a
# process group of its own, so that Ctrl-C at the terminal or TERM to the command alone stops
# it at once. A stopped job gets TERM (bench.sh run then ends its environment); a job still
# there a minute later is killed. A second INT or TERM does not cut the stop short.
set -m
. "$(dirname "${BASH_SOURCE[0]}")/children.sh"
JOBS=()  # the jobs still running, as child_track names them

# job CMD...: runs CMD as a job and waits for it; returns its exit code.
job() {
    job_start "$@"
    job_wait "${JOBS[-1]}"
}

# job_start CMD...: starts CMD as a job; it is ${JOBS[-1]}.
job_start() {
    local id
    "$@" &
    child_track id $!
    JOBS+=("$id")
}

# job_wait ID: waits for the job and forgets it; returns its exit code.
job_wait() {
    local rc=0 i
    wait "${1%%:*}" || rc=$?
    for i in "${!JOBS[@]}"; do
        [ "${JOBS[$i]}" != "$1" ] || unset 'JOBS[i]'
    done
    return $rc
}

# A job's group is signalled only while its leader is still this shell's child; its number
# may be another process's once it has ended.
jobs_stop() {
    local code=$1 id
    set +e
    trap '' INT TERM
    echo "stopping" >&2
    for id in "${JOBS[@]}"; do child_kill_group TERM "$id"; done
    for id in "${JOBS[@]}"; do
        child_gone_within 600 "$id" || child_kill_group KILL "$id"
    done
    exit "$code"
}
trap 'jobs_stop 130' INT
trap 'jobs_stop 143' TERM
