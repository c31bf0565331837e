# Sourced by the top-level commands (test.sh, demo.sh): long steps run as jobs, each in a
# process group of its own, so that Ctrl-C at the terminal or TERM to the command alone stops
# them at once. A stopped job gets TERM (bench.sh run then ends its environment); a job still
# there a minute later is killed.
set -m
JOB_PIDS=()

# job CMD...: runs CMD as a job and waits for it; returns its exit code.
job() {
    job_start "$@"
    local rc=0
    wait "${JOB_PIDS[-1]}" || rc=$?
    unset 'JOB_PIDS[-1]'
    return $rc
}

# job_start CMD...: starts CMD as a job; its pid is ${JOB_PIDS[-1]}.
job_start() {
    "$@" &
    JOB_PIDS+=($!)
}

jobs_stop() {
    local code=$1 pid
    set +e
    trap '' INT TERM
    echo "stopping" >&2
    for pid in "${JOB_PIDS[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
    for pid in "${JOB_PIDS[@]}"; do
        for _ in $(seq 600); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$pid" 2>/dev/null
    done
    exit "$code"
}
trap 'jobs_stop 130' INT
trap 'jobs_stop 143' TERM
