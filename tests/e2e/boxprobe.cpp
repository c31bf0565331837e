// Test helper that looks at status boxes the way the service does, by window class.
//
//   boxprobe list                  one line per box: title|left,top,right,bottom|exstyle|visible
//   boxprobe count N MS            waits up to MS ms until exactly N boxes exist (exit 0), else 1
//   boxprobe workarea              the primary work area: left,top,right,bottom
//   boxprobe painted MS            waits up to MS ms until a box is visible and the screen shows
//                                  its frame (exit 0), else 1
//   boxprobe quit-all MS           posts WM_QUIT to every box, as the service does on "exit",
//                                  until none is left or MS ms have passed (exit 1)
//   boxprobe time-report TEXT TITLE
//                                  sends TEXT on the report pipe and prints the ms until a
//                                  visible box titled TITLE (UTF-8) exists
//   boxprobe time-launch EXE CLASS prints the ms from starting EXE until a visible window of
//                                  CLASS exists, then closes it
// Texts are printed as UTF-8.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "report_pipe.h"

namespace {

void PrintUtf8(const WCHAR *text)
{
    char utf8[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n > 0)
        fputs(utf8, stdout);
}

BOOL CALLBACK ListBox(HWND hwnd, LPARAM count)
{
    WCHAR cls[64];
    if (!GetClassNameW(hwnd, cls, 64) || lstrcmpW(cls, BOX_CLASS_NAME) != 0)
        return TRUE;
    (*(int *)count)++;
    WCHAR title[MAX_PATH];
    GetWindowTextW(hwnd, title, MAX_PATH);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    PrintUtf8(title);
    printf("|%ld,%ld,%ld,%ld|%#lx|%d\n", rc.left, rc.top, rc.right, rc.bottom,
           (unsigned long)GetWindowLongPtrW(hwnd, GWL_EXSTYLE), IsWindowVisible(hwnd) ? 1 : 0);
    return TRUE;
}

BOOL CALLBACK CountBox(HWND hwnd, LPARAM count)
{
    WCHAR cls[64];
    if (GetClassNameW(hwnd, cls, 64) && lstrcmpW(cls, BOX_CLASS_NAME) == 0)
        (*(int *)count)++;
    return TRUE;
}

int CountBoxes()
{
    int count = 0;
    EnumWindows(CountBox, (LPARAM)&count);
    return count;
}

BOOL CALLBACK QuitBox(HWND hwnd, LPARAM)
{
    WCHAR cls[64];
    if (GetClassNameW(hwnd, cls, 64) && lstrcmpW(cls, BOX_CLASS_NAME) == 0)
        PostMessageW(hwnd, WM_QUIT, 0, 0);
    return TRUE;
}

// The frame's top is a blue gradient, its lower part near-white: a box that shows one colour
// (the class background) has not been painted yet.
BOOL ShowsFrame(HWND hwnd)
{
    RECT rc;
    GetWindowRect(hwnd, &rc);
    HDC screen = GetDC(NULL);
    COLORREF top = GetPixel(screen, rc.left + 235, rc.top + 10);  // right of the title band
    COLORREF low = GetPixel(screen, rc.left + 100, rc.top + 70);
    ReleaseDC(NULL, screen);
    return top != low && GetBValue(top) > GetRValue(top);
}

int WaitPainted(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = FindWindowW(BOX_CLASS_NAME, NULL);
        if (hwnd && IsWindowVisible(hwnd) && ShowsFrame(hwnd))
            return 0;
        if (GetTickCount() - start >= timeoutMs)
            return 1;
        Sleep(20);
    }
}

int QuitAll(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (CountBoxes() == 0)
            return 0;
        if (GetTickCount() - start >= timeoutMs)
            return 1;
        EnumWindows(QuitBox, 0);
        Sleep(10);
    }
}

double NowMs()
{
    LARGE_INTEGER freq, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000.0 / freq.QuadPart;
}

BOOL WaitVisible(const WCHAR *cls, const WCHAR *title, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND hwnd = FindWindowW(cls, title);
        if (hwnd && IsWindowVisible(hwnd))
            return TRUE;
        Sleep(1);
    }
    return FALSE;
}

int TimeReport(const char *text, const char *titleUtf8)
{
    WCHAR title[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, titleUtf8, -1, title, MAX_PATH);
    double start = NowMs();
    HANDLE pipe = OpenReportPipe(5000);
    if (pipe == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written;
    WriteFile(pipe, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(pipe);
    if (!WaitVisible(BOX_CLASS_NAME, title, 10000))
        return 1;
    printf("%.1f\n", NowMs() - start);
    return 0;
}

int TimeLaunch(const char *exe, const char *clsUtf8)
{
    WCHAR cls[64], cmd[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, clsUtf8, -1, cls, 64);
    MultiByteToWideChar(CP_UTF8, 0, exe, -1, cmd, MAX_PATH);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    double start = NowMs();
    if (!CreateProcessW(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return 2;
    BOOL shown = WaitVisible(cls, NULL, 10000);
    double elapsed = NowMs() - start;
    HWND hwnd = FindWindowW(cls, NULL);
    if (hwnd)
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!shown)
        return 1;
    printf("%.1f\n", elapsed);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && !strcmp(argv[1], "list")) {
        int count = 0;
        EnumWindows(ListBox, (LPARAM)&count);
        return 0;
    }
    if (argc == 4 && !strcmp(argv[1], "count")) {
        int want = atoi(argv[2]);
        DWORD timeoutMs = (DWORD)atoi(argv[3]);
        DWORD start = GetTickCount();
        for (;;) {
            int n = CountBoxes();
            if (n == want)
                return 0;
            if (GetTickCount() - start >= timeoutMs) {
                printf("%d boxes\n", n);
                return 1;
            }
            Sleep(20);
        }
    }
    if (argc == 2 && !strcmp(argv[1], "workarea")) {
        RECT rc;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
        printf("%ld,%ld,%ld,%ld\n", rc.left, rc.top, rc.right, rc.bottom);
        return 0;
    }
    if (argc == 3 && !strcmp(argv[1], "painted"))
        return WaitPainted((DWORD)atoi(argv[2]));
    if (argc == 3 && !strcmp(argv[1], "quit-all"))
        return QuitAll((DWORD)atoi(argv[2]));
    if (argc == 4 && !strcmp(argv[1], "time-report"))
        return TimeReport(argv[2], argv[3]);
    if (argc == 4 && !strcmp(argv[1], "time-launch"))
        return TimeLaunch(argv[2], argv[3]);
    fprintf(stderr, "usage: boxprobe list | count N MS | workarea | painted MS | quit-all MS | "
                    "time-report TEXT TITLE | time-launch EXE CLASS\n");
    return 1;
}
