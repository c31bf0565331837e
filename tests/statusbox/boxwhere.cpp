// Test helper: where the running Notibell box is.
//
//   boxwhere MS [LEFT TOP]  waits up to MS ms for a visible "velmoKX" window (at LEFT,TOP when
//                           given) and prints its window rectangle as "left top right bottom";
//                           when it does not come, prints the last rectangle seen (exit 1),
//                           or "none" when no box came (exit 2).
//   boxwhere                prints the rectangle at once, or "none" (exit 2).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "report.h"

int wmain(int argc, WCHAR **argv)
{
    DWORD timeout = argc > 1 ? (DWORD)_wtoi(argv[1]) : 0;
    bool wantPlace = argc > 3;
    LONG wantLeft = wantPlace ? _wtoi(argv[2]) : 0;
    LONG wantTop = wantPlace ? _wtoi(argv[3]) : 0;
    bool seen = false;
    RECT r = {0, 0, 0, 0};
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = FindWindowW(BOX_CLASS_NAME, NULL);
        if (box && IsWindowVisible(box)) {
            seen = true;
            GetWindowRect(box, &r);
            if (!wantPlace || (r.left == wantLeft && r.top == wantTop))
                break;
        }
        if (GetTickCount() - start >= timeout) {
            if (!seen) {
                printf("none\n");
                return 2;
            }
            printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
            return 1;
        }
        Sleep(20);
    }
    printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return 0;
}
