// CString: the wide, growable string of the framework.
#pragma once

#include <windows.h>
#include <string>

class CString
{
public:
    CString() {}
    CString(LPCWSTR psz) : m_str(psz ? psz : L"") {}

    CString &operator=(LPCWSTR psz);

    // Loads string resource nID of the program; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);

    BOOL IsEmpty() const { return m_str.empty(); }
    operator LPCWSTR() const { return m_str.c_str(); }

private:
    std::wstring m_str;
};
