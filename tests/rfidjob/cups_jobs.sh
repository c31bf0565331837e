# Sourced by the Tagwell test scripts: whole job names from the bench's cupsd.

# queue_uri QUEUE: the printer URI, percent-encoded.
queue_uri() {
    python3 -c 'import sys, urllib.parse; print(sys.argv[1] + "/printers/" + urllib.parse.quote(sys.argv[2], safe=""))' \
        "$BENCH_CUPS_URI" "$1"
}

# cups_jobs_at URI: one line per job, "ID<TAB>NAME", oldest first.
cups_jobs_at() {
    ipptool -tv "$1" "$(dirname "${BASH_SOURCE[0]}")/get-job-names.test" | python3 -c '
import re, sys
job = {}
for line in open(0, encoding="utf-8", errors="replace"):
    m = re.match(r"\s*(job-id|job-name) \((?:integer|nameWithoutLanguage)\) = (.*)$", line.rstrip("\n"))
    if m:
        job[m.group(1)] = m.group(2)
    if len(job) == 2:
        print(job["job-id"] + "\t" + job["job-name"])
        job = {}
' | sort -n
}

# cups_jobs QUEUE: the jobs of one queue.
cups_jobs() {
    cups_jobs_at "$(queue_uri "$1")"
}

# jobs_after QUEUE ID: the jobs of QUEUE with an id above ID.
jobs_after() {
    cups_jobs "$1" | awk -F'\t' -v last="$2" '$1 > last'
}

# last_job_id: the highest job id of the whole server, 0 when there is none.
last_job_id() {
    { cups_jobs_at "$BENCH_CUPS_URI/"; echo 0; } | cut -f1 | sort -n | tail -1
}
