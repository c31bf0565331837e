/*
 * The CWnd wrappers pass their handle straight to the matching Win32 calls. OnWndMsg runs the
 * window's message map, then the application's map for commands left unhandled, and tells the
 * caller whether default processing is still wanted. CPaintDC pairs BeginPaint and EndPaint over
 * its lifetime.
 */
#include "wnd.h"
#include "app.h"

#include <string>

void CWnd::GetWindowText(CString &rString) const
{
    int len = ::GetWindowTextLengthW(m_hWnd);
    // One extra unit holds the NUL, and a length below zero counts as zero, so the buffer is never
    // empty.
    std::wstring buf(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
    ::GetWindowTextW(m_hWnd, &buf[0], len + 1);
    rString = buf.c_str();
}

void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString)
{
    ::SetDlgItemTextW(m_hWnd, nID, lpszString);
}

HMENU CWnd::GetSystemMenu(BOOL bRevert) const
{
    return ::GetSystemMenu(m_hWnd, bRevert);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(hIcon)));
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType)
{
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    // A handler may run a nested modal loop that dispatches to this window again.
    BOOL outerDefault = m_bDefault;
    // The flag is cleared before dispatch so that only a Default call made while handling this
    // message counts.
    m_bDefault = FALSE;
    BOOL handled = DispatchMessageMap(message, wParam, lParam, result);
    if (!handled && message == WM_COMMAND) {
        CWinApp *app = AfxGetApp();
        if (app)
            handled = app->DispatchMessageMap(message, wParam, lParam, result);
    }
    BOOL wantsDefault = m_bDefault;
    // Restoring the outer flag keeps a nested message's request from cancelling or forcing the
    // outer message's request.
    m_bDefault = outerDefault;
    return handled && !wantsDefault;
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd->m_hWnd)
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
}
