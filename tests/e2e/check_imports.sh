#!/usr/bin/env bash
# check_imports.sh OBJDUMP [--allowed DIR] EXE...
# Fails when an executable imports a DLL that Windows does not ship (a compiler runtime such as
# libstdc++ or libwinpthread). With --allowed, each imported function must also be on the list
# DIR/<program>.txt, which holds only functions that Windows XP SP3 has: a new import fails
# here until someone has checked it and added it. XP also refuses a subsystem version above 5.1.
set -u
objdump=$1; shift
allowed=
if [ "${1:-}" = --allowed ]; then allowed=$2; shift 2; fi
system='^((kernel32|user32|gdi32|advapi32|shell32|shlwapi|comctl32|comdlg32|msimg32|msvcrt|ole32|oleaut32|uxtheme|version)\.dll|winspool\.drv)$'

# dll!Function per import, DLL names in lower case.
imports() {
    "$objdump" -p "$1" | awk '
        /^\tDLL Name: / { dll = tolower($3); next }
        /^$/ { next }
        dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF == 3 { print dll "!" $3 }
        /^ *[0-9a-f]+\t[0-9a-f]+ / { dll = "" }'
}

rc=0
for exe in "$@"; do
    name=$(basename "$exe" .exe)
    dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || { echo "$name: no imports read"; rc=1; continue; }
    for dll in $dlls; do
        if ! [[ $dll =~ $system ]]; then
            echo "$name imports $dll"
            rc=1
        fi
    done
    if [ -n "$allowed" ]; then
        sub=$("$objdump" -p "$exe" | awk '/^MajorSubsystemVersion/ {a=$2} /^MinorSubsystemVersion/ {b=$2} END {print a "." b}')
        if ! awk -v v="$sub" 'BEGIN { split(v, p, "."); exit !(p[1] < 5 || (p[1] == 5 && p[2] <= 1)) }'; then
            echo "$name: subsystem version $sub, which XP does not load"
            rc=1
        fi
        list=$allowed/$name.txt
        [ -f "$list" ] || { echo "$name: no list $list"; rc=1; continue; }
        got=$(imports "$exe" | sort -u)
        [ -n "$got" ] || { echo "$name: no imported functions read"; rc=1; continue; }
        extra=$(comm -23 <(echo "$got") <(grep -v '^#' "$list" | sed '/^$/d' | sort -u))
        if [ -n "$extra" ]; then
            echo "$name imports functions not on $list:"
            echo "$extra" | sed 's/^/    /'
            rc=1
        else
            echo "$name: $(echo "$got" | wc -l) functions, all on the list"
        fi
    else
        echo "$name: $(echo $dlls)"
    fi
done
exit $rc
