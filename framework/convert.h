// CA2W, CW2A: code-page conversions, by default in the thread's ANSI code page.
#pragma once

#include <windows.h>
#include <string>

// 8-bit text to UTF-16. A failed conversion gives the empty string.
class CA2W
{
public:
    explicit CA2W(LPCSTR psz, UINT nCodePage = CP_THREAD_ACP);
    operator LPCWSTR() const { return m_str.c_str(); }

private:
    std::wstring m_str;
};

// UTF-16 to 8-bit text, without a default character of our own: characters the code page
// lacks take the system's best-fit or default character. A failed conversion gives the
// empty string.
class CW2A
{
public:
    explicit CW2A(LPCWSTR psz, UINT nCodePage = CP_THREAD_ACP);
    operator LPCSTR() const { return m_str.c_str(); }

private:
    std::string m_str;
};
