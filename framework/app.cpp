/*
 * The CWinApp constructor sets a file-local application pointer, its destructor clears it, and
 * AfxGetApp returns it. InitInstance registers the process for restart only when the flag asks for
 * it, looking the function up at run time.
 */
#include "app.h"

namespace {
CWinApp *s_app = nullptr;

typedef HRESULT (WINAPI *RegisterApplicationRestartFn)(PCWSTR, DWORD);
}

CWinApp::CWinApp()
    : m_hInstance(::GetModuleHandleW(nullptr)), m_pMainWnd(nullptr), m_dwRestartManagerSupportFlags(0)
{
    s_app = this;
}

CWinApp::~CWinApp()
{
    // The pointer is cleared only when this object is the registered one, so destroying an older
    // instance leaves a newer one in place.
    if (s_app == this)
        s_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitInstance()
{
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
        // Vista and later only.
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        RegisterApplicationRestartFn reg = kernel
            ? reinterpret_cast<RegisterApplicationRestartFn>(
                  reinterpret_cast<void *>(::GetProcAddress(kernel, "RegisterApplicationRestart")))
            : nullptr;
        if (reg)
            reg(nullptr, 0);
    }
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(nIDResource));
}

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
}

void CWinApp::OnHelp()
{
}

CWinApp *AfxGetApp()
{
    return s_app;
}

void AfxEnableControlContainer()
{
}
