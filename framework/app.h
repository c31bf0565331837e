// CWinApp, the one application object, with AfxGetApp and AfxEnableControlContainer.
#pragma once

#include "cstring.h"
#include "wnd.h"

#ifndef AFX_RESTART_MANAGER_SUPPORT_RESTART
#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01
#endif

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class CWinApp : public CCmdTarget
{
public:
    CWinApp();
    ~CWinApp() override;

    // The entry point calls InitInstance, then ExitInstance, whose result is the exit code.
    // The base InitInstance registers with the restart manager when asked to.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HICON LoadIcon(UINT nIDResource) const;

    // Names the root of the application's settings; nothing is written by this alone.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);

    // ID_HELP: the program ships no help file, so there is nothing to open.
    void OnHelp();

    HINSTANCE m_hInstance;
    CWnd *m_pMainWnd;
    DWORD m_dwRestartManagerSupportFlags;
    CString m_strRegistryKey;

    DECLARE_MESSAGE_MAP()

private:
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;
};

// The application object, or NULL before it is constructed and after it is destroyed.
CWinApp *AfxGetApp();

// The programs host no ActiveX controls; kept for the start-up sequence.
void AfxEnableControlContainer();
