#include "cstring.h"

CString &CString::operator=(LPCWSTR psz)
{
    m_str = psz ? psz : L"";
    return *this;
}

BOOL CString::LoadString(UINT nID)
{
    // A zero buffer size asks for a pointer into the read-only resource itself.
    LPCWSTR text = nullptr;
    int len = ::LoadStringW(::GetModuleHandleW(nullptr), nID, reinterpret_cast<LPWSTR>(&text), 0);
    if (len <= 0 || !text) {
        m_str.clear();
        return FALSE;
    }
    m_str.assign(text, static_cast<size_t>(len));
    return TRUE;
}
