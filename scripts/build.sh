#!/usr/bin/env bash
# Builds the suite: build/i686 holds the shipped 32-bit programs; with "x86_64" as argument
# the same sources are built into build/x86_64 too.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for arch in $(printf '%s\n' i686 "$@" | awk '!seen[$0]++'); do
    dir=$REPO/build/$arch
    # A tree configured with the posix-thread compilers is made again.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*-g++-win32$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$REPO" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw.cmake" \
              -DMINGW_ARCH="$arch" >/dev/null
    fi
    cmake --build "$dir" -j"$(nproc)"
done
