#!/usr/bin/env bash
# Registry values of the bench's Wine prefix that a Tagwell test run changes and puts back.
# The value found before the first change is kept in a file beside the prefix until it is
# put back, so a run that was killed is put right by the next restore.
#
#   . prefix_values.sh; prefix_value_set KEY NAME DATA; ...; prefix_values_restore
#   bash prefix_values.sh restore     (puts back whatever a killed run left)

prefix_values_dir() {
    echo "${WINEPREFIX:?}.saved-values"
}

prefix_values_reg() {
    local -
    set -o pipefail
    "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run" reg "$@" </dev/null 2>/dev/null | tr -d '\r'
}

# prefix_value_set KEY NAME DATA: sets the REG_SZ value, noting the old one first.
prefix_value_set() {
    local key=$1 name=$2 data=$3 dir saved old
    dir=$(prefix_values_dir)
    mkdir -p "$dir"
    saved=$dir/$(printf '%s\n%s' "$key" "$name" | md5sum | cut -c1-16)
    if [ ! -f "$saved" ]; then
        if old=$(prefix_values_reg query "$key" /v "$name" | grep -m1 "^ *$name *REG_SZ"); then
            printf '%s\n%s\npresent\n%s\n' "$key" "$name" "$(printf '%s' "$old" | sed 's/^ *[^ ].*REG_SZ    //')" >"$saved.new"
        else
            printf '%s\n%s\nabsent\n\n' "$key" "$name" >"$saved.new"
        fi
        mv "$saved.new" "$saved"
    fi
    prefix_values_reg add "$key" /v "$name" /d "$data" /f >/dev/null
}

# prefix_values_restore: puts every noted value back as it was.
prefix_values_restore() {
    local dir saved key name state data rc=0
    dir=$(prefix_values_dir)
    [ -d "$dir" ] || return 0
    for saved in "$dir"/*; do
        [ -f "$saved" ] || continue
        case $saved in *.new) rm -f "$saved"; continue ;; esac
        { read -r key; read -r name; read -r state; read -r data; } <"$saved"
        if [ "$state" = present ]; then
            prefix_values_reg add "$key" /v "$name" /d "$data" /f >/dev/null
        else
            # Fails only where the value is gone already.
            prefix_values_reg delete "$key" /v "$name" /f >/dev/null || true
        fi && rm -f "$saved" || { echo "could not put back $key\\$name" >&2; rc=1; }
    done
    rmdir "$dir" 2>/dev/null
    return $rc
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case ${1:-} in
        restore) prefix_values_restore ;;
        *) echo "usage: $0 restore" >&2; exit 2 ;;
    esac
fi
