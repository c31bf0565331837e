/*
 * Runs modal dialogs through one static dialog procedure. DoModal passes the object as creation
 * data, WM_INITDIALOG stores it in DWLP_USER, and later messages go through the object's message
 * map. OnInitDialog and OnOK call UpdateData, which runs DoDataExchange; IDOK and IDCANCEL map to
 * OnOK and OnCancel.
 */
#include "dialog.h"
#include "app.h"

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl)
{
    // This only sets the control's handle; the item is not subclassed, so its own messages never
    // reach the wrapper's message map.
    rControl.Attach(::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC));
}

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal()
{
    HWND hOwner = nullptr;
    if (m_pParentWnd) {
        hOwner = m_pParentWnd->m_hWnd;
    } else {
        CWinApp *app = AfxGetApp();
        // The main window is skipped when it is this very dialog, so the main dialog is never made
        // its own owner.
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            hOwner = app->m_pMainWnd->m_hWnd;
    }
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate), hOwner,
                             DialogProc, reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::DoDataExchange(CDataExchange *)
{
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        CDialog *dlg = reinterpret_cast<CDialog *>(lParam);
        ::SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        dlg->m_hWnd = hDlg;
        return dlg->OnInitDialog();
    }
    CDialog *dlg = reinterpret_cast<CDialog *>(::GetWindowLongPtrW(hDlg, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get the default handling.
    if (!dlg)
        return FALSE;
    if (message == WM_NCDESTROY) {
        // The handle is cleared because the object outlives its window, so it never keeps a stale
        // handle.
        dlg->m_hWnd = nullptr;
        return FALSE;
    }
    LRESULT result = 0;
    if (!dlg->OnWndMsg(message, wParam, lParam, &result))
        return FALSE;
    // The drag icon is the dialog procedure's own result; the rest answer through
    // DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON)
        return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, result);
    return TRUE;
}
