/*
 * Each converter measures the output with a first call and converts into a buffer of that size. It
 * keeps the result only when both calls succeed; otherwise the string stays empty.
 */
#include "convert.h"

CA2W::CA2W(LPCSTR psz, UINT nCodePage)
{
    if (!psz)
        return;
    int need = ::MultiByteToWideChar(nCodePage, 0, psz, -1, nullptr, 0);
    if (need <= 0)
        return;
    std::wstring buf(static_cast<size_t>(need), L'\0');
    int got = ::MultiByteToWideChar(nCodePage, 0, psz, -1, &buf[0], need);
    if (got <= 0)
        return;
    buf.resize(static_cast<size_t>(got - 1));  // drop the converted NUL
    m_str.swap(buf);
}

CW2A::CW2A(LPCWSTR psz, UINT nCodePage)
{
    if (!psz)
        return;
    int need = ::WideCharToMultiByte(nCodePage, 0, psz, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return;
    std::string buf(static_cast<size_t>(need), '\0');
    int got = ::WideCharToMultiByte(nCodePage, 0, psz, -1, &buf[0], need, nullptr, nullptr);
    if (got <= 0)
        return;
    // Passing -1 as the length makes the returned count include the NUL, so got - 1 leaves exactly
    // the text.
    buf.resize(static_cast<size_t>(got - 1));
    m_str.swap(buf);
}
