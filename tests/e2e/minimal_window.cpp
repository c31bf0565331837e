// Baseline for the popup benchmark: a program that only creates and shows one window.
#include <windows.h>

// Destroying the window posts WM_QUIT, which makes GetMessageW return 0 and ends the loop in
// wWinMain; every other message gets default handling.
static LRESULT CALLBACK MinimalWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MinimalWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"MinimalWindow";
    RegisterClassW(&wc);
    // A topmost tool-window popup with no frame, placed and sized in fixed screen pixels.
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"MinimalWindow", L"minimal",
                                WS_POPUP, 744, 688, 280, 80, NULL, NULL, instance, NULL);
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    // The loop ends on WM_QUIT (0) and also on an error (-1).
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
