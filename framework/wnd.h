// CWnd, the window wrapper, and CPaintDC, the painting device context of one WM_PAINT.
#pragma once

#include <windows.h>
#include "cstring.h"
#include "msgmap.h"

class CWnd : public CCmdTarget
{
public:
    CWnd() : m_hWnd(nullptr), m_bDefault(FALSE) {}

    HWND m_hWnd;

    void Attach(HWND hWnd) { m_hWnd = hWnd; }

    void GetWindowText(CString &rString) const;
    void SetDlgItemText(int nID, LPCWSTR lpszString);
    HMENU GetSystemMenu(BOOL bRevert) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType);

    // Runs the message through the message map; commands no class of this window handles
    // go on to the application's map. FALSE when nothing took the message, or when the
    // handler asked for the system's default processing.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

protected:
    // Handlers whose base form is the system's default processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    // Asks for the system's default processing of the message being handled. It runs
    // once the handler has returned, not within this call: a handler that calls its base
    // (which calls Default) and then goes on does all its own work before the system's.
    void Default() { m_bDefault = TRUE; }

private:
    BOOL m_bDefault;
};

class CPaintDC
{
public:
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC();

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

private:
    CPaintDC(const CPaintDC &) = delete;
    CPaintDC &operator=(const CPaintDC &) = delete;

    HWND m_hWnd;
    PAINTSTRUCT m_ps;
    HDC m_hDC;
};
