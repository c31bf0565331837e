// Test helper: where the running Notibell box is.
//
//   boxwhere MS    waits up to MS ms for a visible "velmoKX" window and prints its window
//                  rectangle as "left top right bottom"; exit 2 when none came.
//   boxwhere       prints the rectangle at once, or "none" (exit 2).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "report.h"

int wmain(int argc, WCHAR **argv)
{
    DWORD timeout = argc > 1 ? (DWORD)_wtoi(argv[1]) : 0;
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = FindWindowW(BOX_CLASS_NAME, NULL);
        if (box && IsWindowVisible(box)) {
            RECT r;
            GetWindowRect(box, &r);
            printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
            return 0;
        }
        if (GetTickCount() - start >= timeout)
            break;
        Sleep(20);
    }
    printf("none\n");
    return 2;
}
