// Test helper that looks at a running Notibell box from outside.
//
//   boxlook check MS TITLE MESSAGE CLOSE [SHOT.bmp]
//       waits up to MS ms for a visible "velmoKX" window; checks that its title is TITLE and
//       that the screen comes to show the face of skin 129 with TITLE and MESSAGE drawn by
//       plain GDI (up to MS ms); saves the box as SHOT.bmp; then closes it with CLOSE
//       ("close" posts WM_CLOSE as the close box does, "quit" posts WM_QUIT as the service does)
//       and waits up to MS ms until the window is gone.
//       Exit 0 when all holds, 1 on a mismatch, 2 when no box came; then it lists the boxes
//       it can see, shown or not, on its own desktop and on each desktop of the window station.
//   boxlook count    prints the number of "velmoKX" windows.
//   boxlook hold FILE
//       stays on the desktop until it is ended, and creates FILE once it is there: Wine closes
//       a desktop a second after the last process on it has ended.
// Arguments and output are UTF-8.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "popup_box.h"
#include "report.h"
#include "resource.h"
#include "bmp_capture.h"
#include "face_reference.h"

namespace {

const int kW = 280;
const int kH = 80;

void Print(const WCHAR *text)
{
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL) > 0)
        fputs(utf8, stdout);
}

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM found)
{
    WCHAR name[32];
    if (IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 32) &&
        lstrcmpW(name, BOX_CLASS_NAME) == 0) {
        *(HWND *)found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Any visible box: a box of the last case may still be on its way out, above the new one.
HWND FindVisibleBox(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = NULL;
        EnumWindows(FindVisible, (LPARAM)&box);
        if (box)
            return box;
        if (GetTickCount() - start > timeoutMs)
            return NULL;
        Sleep(20);
    }
}

BOOL CALLBACK CountBoxes(HWND hwnd, LPARAM count)
{
    WCHAR name[32];
    if (GetClassNameW(hwnd, name, 32) && lstrcmpW(name, BOX_CLASS_NAME) == 0)
        (*(int *)count)++;
    return TRUE;
}

// One entry per box: shown or hidden, title, process.
BOOL CALLBACK DescribeBox(HWND hwnd, LPARAM count)
{
    WCHAR name[32];
    if (!GetClassNameW(hwnd, name, 32) || lstrcmpW(name, BOX_CLASS_NAME) != 0)
        return TRUE;
    (*(int *)count)++;
    WCHAR title[MAX_PATH];
    GetWindowTextW(hwnd, title, MAX_PATH);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    printf(" [%s box \"", IsWindowVisible(hwnd) ? "visible" : "hidden");
    Print(title);
    printf("\" of process %lu]", pid);
    return TRUE;
}

void DescribeDesktopBoxes(HDESK desktop)
{
    int count = 0;
    EnumDesktopWindows(desktop, DescribeBox, (LPARAM)&count);
    if (count == 0)
        printf(" none");
}

void PrintObjectName(HANDLE object)
{
    WCHAR name[MAX_PATH];
    if (GetUserObjectInformationW(object, UOI_NAME, name, sizeof(name), NULL))
        Print(name);
    else
        printf("(no name)");
}

BOOL CALLBACK DescribeDesktop(LPWSTR name, LPARAM)
{
    printf("; desktop ");
    Print(name);
    printf(":");
    HDESK desktop = OpenDesktopW(name, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
    if (!desktop) {
        printf(" not opened (error %lu)", GetLastError());
        return TRUE;
    }
    DescribeDesktopBoxes(desktop);
    CloseDesktop(desktop);
    return TRUE;
}

// What a check that found no box can see: the boxes of its own desktop, shown or not, and
// those of every desktop of its window station, which a box on another desktop shows up in.
void DescribeBoxes()
{
    HDESK own = GetThreadDesktop(GetCurrentThreadId());
    printf("boxes on this desktop (");
    PrintObjectName(own);
    printf("):");
    DescribeDesktopBoxes(own);
    EnumDesktopsW(GetProcessWindowStation(), DescribeDesktop, 0);
    printf("\n");
}

// The face the box should show: the frame, buttons and icon of a reference box drawn here
// without texts, then the title and the message drawn with plain GDI.
HBITMAP MakeReference(HDC screen, const WCHAR *title, const WCHAR *message)
{
    PopupBox reference;
    reference.LoadSkin(MAKEINTRESOURCEW(IDB_SKIN), RGB(0, 0, 0));
    if (!reference.Create(L"velmoKXReference", L"", kW, kH))
        return NULL;
    reference.SetTexts(L"", L"", L"");
    HWND refWindow = FindWindowW(L"velmoKXReference", NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kW, kH);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(refWindow, WM_ERASEBKGND, (WPARAM)dc, 0);  // copies its back buffer
    FaceReference::DrawTexts(dc, title, message, false);
    SelectObject(dc, old);
    DeleteDC(dc);
    DestroyWindow(refWindow);
    return bitmap;
}

// Pixels of the box on the screen that differ from the reference. The small icon (each
// program shows its own) and the rounded outline are left out.
int CompareFace(HDC screen, const RECT &r, HBITMAP reference)
{
    HDC memRef = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memRef, reference);
    HDC memShown = CreateCompatibleDC(screen);
    HBITMAP bmpShown = CreateCompatibleBitmap(screen, kW, kH);
    HGDIOBJ oldShown = SelectObject(memShown, bmpShown);
    BitBlt(memShown, 0, 0, kW, kH, screen, r.left, r.top, SRCCOPY);
    int differ = 0;
    for (int y = 2; y < kH - 2; y++) {
        for (int x = 2; x < kW - 2; x++) {
            if (x >= 6 && x < 26 && y >= 3 && y < 23)
                continue;
            if (GetPixel(memShown, x, y) != GetPixel(memRef, x, y))
                differ++;
        }
    }
    SelectObject(memShown, oldShown);
    DeleteObject(bmpShown);
    DeleteDC(memShown);
    SelectObject(memRef, old);
    DeleteDC(memRef);
    return differ;
}

// Compares until the screen shows the expected face (the box paints once it is shown) or
// the time is up; the last count of differing pixels, -1 without a reference.
int WaitForFace(HWND box, const WCHAR *title, const WCHAR *message, DWORD timeoutMs)
{
    HDC screen = GetDC(NULL);
    HBITMAP reference = MakeReference(screen, title, message);
    int differ = -1;
    if (reference) {
        DWORD start = GetTickCount();
        for (;;) {
            RECT r;
            GetWindowRect(box, &r);
            differ = CompareFace(screen, r, reference);
            if (differ == 0 || GetTickCount() - start > timeoutMs)
                break;
            Sleep(50);
        }
        DeleteObject(reference);
    }
    ReleaseDC(NULL, screen);
    return differ;
}

int Check(int argc, WCHAR **argv)
{
    if (argc < 6)
        return 3;
    DWORD timeout = (DWORD)_wtoi(argv[2]);
    const WCHAR *title = argv[3];
    const WCHAR *message = argv[4];
    const WCHAR *close = argv[5];
    HWND box = FindVisibleBox(timeout);
    if (!box) {
        printf("no box; ");
        DescribeBoxes();
        return 2;
    }
    int rc = 0;
    WCHAR shown[MAX_PATH];
    GetWindowTextW(box, shown, MAX_PATH);
    if (lstrcmpW(shown, title) != 0) {
        printf("title [");
        Print(shown);
        printf("] want [");
        Print(title);
        printf("]\n");
        rc = 1;
    }
    RECT r;
    GetWindowRect(box, &r);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (r.right != work.right || r.bottom != work.bottom || r.right - r.left != kW || r.bottom - r.top != kH) {
        printf("box at %ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom);
        rc = 1;
    }
    int differ = WaitForFace(box, title, message, timeout);
    if (differ != 0) {
        printf("face differs from [");
        Print(message);
        printf("] in %d pixels\n", differ);
        rc = 1;
    }
    if (argc > 6) {
        HDC screen = GetDC(NULL);
        SaveBmpCapture(argv[6], screen, r.left, r.top, kW, kH);
        ReleaseDC(NULL, screen);
    }
    PostMessageW(box, lstrcmpW(close, L"quit") == 0 ? WM_QUIT : WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (IsWindow(box) && GetTickCount() - start < timeout)
        Sleep(10);
    if (IsWindow(box)) {
        printf("box still there after %ls\n", close);
        rc = 1;
    }
    return rc;
}

int Hold(const WCHAR *file)
{
    GetDesktopWindow();  // the desktop exists and has its window before FILE says so
    HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(h);
    for (;;)
        Sleep(INFINITE);
}

}  // namespace

int wmain(int argc, WCHAR **argv)
{
    if (argc >= 2 && lstrcmpW(argv[1], L"check") == 0)
        return Check(argc, argv);
    if (argc >= 2 && lstrcmpW(argv[1], L"count") == 0) {
        int count = 0;
        EnumWindows(CountBoxes, (LPARAM)&count);
        printf("%d\n", count);
        return 0;
    }
    if (argc >= 3 && lstrcmpW(argv[1], L"hold") == 0)
        return Hold(argv[2]);
    return 3;
}
