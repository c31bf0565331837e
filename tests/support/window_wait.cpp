/*
 * Reads a window's text with WM_GETTEXT, giving up after 3 s.
 */
#include "window_wait.h"

std::wstring WindowText(HWND h)
{
    wchar_t buf[1024] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                        3000, &got);
    // If the call fails or times out, buf is still empty.
    return buf;
}
