#include "tagwell_app.h"

#include <commctrl.h>

#include "rfid_printer.h"
#include "tagwell_dlg.h"
#include "visual.h"

BEGIN_MESSAGE_MAP(CTagwellApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTagwellApp::CTagwellApp()
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

// Defined together so that theApp is constructed first and destroyed last.
CTagwellApp theApp;
CRfidPrinter g_printer;

BOOL CTagwellApp::InitInstance()
{
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);

    CWinApp::InitInstance();
    AfxEnableControlContainer();

    CShellManager *pShellManager = new CShellManager;
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    CTagwellDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    if (pShellManager != nullptr)
        delete pShellManager;
    // The dialog has ended: no message loop of our own follows.
    return FALSE;
}
