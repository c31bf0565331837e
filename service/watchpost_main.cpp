/*
 * The process shell of the service. A static initialiser makes the spool event before wWinMain
 * runs. wWinMain takes a named mutex so that one instance runs per session, then loads the title
 * and class strings and registers the window class. It starts the pipe thread and the spool
 * worker, and lives until the pipe thread returns. MainWndProc and AboutDlgProc serve that class's
 * menu commands and its About box.
 */
#include "watchpost.h"
#include "resource.h"

HANDLE g_hSpoolEvent;
int g_bStop;
WCHAR g_szTitle[kStringResSize];
WCHAR g_szClassName[kStringResSize];

#define SINGLE_INSTANCE_MUTEX L"KX71_SER_MUTEX"

void InitSpoolEvent()
{
    // The event is unnamed and starts unsignalled. If creation fails it stays NULL, and the
    // worker's first wait then fails and ends that thread.
    g_hSpoolEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
}

namespace {

// The one dynamic initialiser: the event exists before either thread starts.
struct SpoolEventInit {
    SpoolEventInit() { InitSpoolEvent(); }
} spoolEventInit;

}  // namespace

// The class is registered but no window of it is ever made.
void RegisterMainWindowClass(HINSTANCE hInstance)
{
    WNDCLASSEXW wcex;
    ZeroMemory(&wcex, sizeof wcex);
    wcex.cbSize = sizeof wcex;
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = MainWndProc;
    wcex.hInstance = hInstance;
    wcex.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_WATCHPOST));
    wcex.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wcex.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wcex.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINFRAME);
    wcex.lpszClassName = g_szClassName;
    wcex.hIconSm = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_SMALL));
    RegisterClassExW(&wcex);
}

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_ABOUT:
            // The About box is modal, and its instance is read back from the window.
            DialogBoxW((HINSTANCE)GetWindowLongPtrW(hWnd, GWLP_HINSTANCE),
                       MAKEINTRESOURCEW(IDD_ABOUTBOX), hWnd, AboutDlgProc);
            return 0;
        case IDM_EXIT:
            DestroyWindow(hWnd);
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    // Held for the life of the process; a second instance in this session leaves at once.
    HANDLE hMutex = CreateMutexW(NULL, FALSE, SINGLE_INSTANCE_MUTEX);
    // On an existing mutex, CreateMutexW still returns a handle and sets ERROR_ALREADY_EXISTS.
    // That handle is closed, so only the first instance keeps the mutex open.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (hMutex)
            CloseHandle(hMutex);
        return 0;
    }

    LoadStringW(hInstance, IDS_APP_TITLE, g_szTitle, kStringResSize);
    LoadStringW(hInstance, IDS_CLASS_NAME, g_szClassName, kStringResSize);
    RegisterMainWindowClass(hInstance);

    // If CreateThread fails, hPipeThread is NULL, the wait below fails at once, and the process
    // ends.
    HANDLE hPipeThread = CreateThread(NULL, kThreadStackSize, PipeServerThread, NULL, 0, NULL);
    CreateThread(NULL, kThreadStackSize, SpoolModeThread, NULL, 0, NULL);

    // The process lives as long as the pipe thread.
    WaitForSingleObject(hPipeThread, INFINITE);
    return 0;
}
