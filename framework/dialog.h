// CDataExchange with DDX_Control, and the modal dialogs CDialog and CDialogEx.
#pragma once

#include "wnd.h"

class CDataExchange
{
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
        : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}

    CWnd *m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Attaches a control member to the dialog item nIDC.
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

class CDialog : public CWnd
{
public:
    // nIDTemplate: a dialog template resource of the program. Without a parent the
    // application's main window, if there is one, owns the dialog.
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    // Runs the dialog modally; the value given to EndDialog, or -1 when it cannot be created.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int nResult);

protected:
    virtual void DoDataExchange(CDataExchange *pDX);
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd *m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
};

class CDialogEx : public CDialog
{
public:
    explicit CDialogEx(UINT nIDTemplate, CWnd *pParentWnd = nullptr)
        : CDialog(nIDTemplate, pParentWnd) {}

    DECLARE_MESSAGE_MAP()
};
