#!/usr/bin/env bash
# check_imports.sh OBJDUMP EXE...: fails when an executable imports a DLL that Windows does
# not ship (a compiler runtime such as libstdc++ or libwinpthread).
set -u
objdump=$1; shift
system='^((kernel32|user32|gdi32|advapi32|shell32|shlwapi|comctl32|comdlg32|msimg32|msvcrt|ole32|oleaut32|uxtheme|version)\.dll|winspool\.drv)$'
rc=0
for exe in "$@"; do
    dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    for dll in $dlls; do
        if ! [[ $dll =~ $system ]]; then
            echo "$(basename "$exe") imports $dll"
            rc=1
        fi
    done
    echo "$(basename "$exe"): $(echo $dlls)"
done
exit $rc
