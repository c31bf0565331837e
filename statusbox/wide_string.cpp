/*
 * Owns one heap copy of a UTF-16 string, or else points at a shared static empty text. Get
 * therefore never returns NULL, and only real copies are freed.
 */
#include "wide_string.h"

static WCHAR g_emptyText[1] = {L'\0'};

WideString::WideString() : m_text(g_emptyText) {}

WideString::~WideString()
{
    Empty();
}

BOOL WideString::Assign(const WCHAR *text)
{
    Empty();
    // NULL and empty input allocate nothing and leave the shared empty text in place.
    if (!text || !text[0])
        return TRUE;
    SIZE_T length = lstrlenW(text);
    WCHAR *copy = (WCHAR *)HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(WCHAR));
    if (!copy)
        return FALSE;
    CopyMemory(copy, text, (length + 1) * sizeof(WCHAR));
    m_text = copy;
    return TRUE;
}

void WideString::Empty()
{
    // The shared empty text is never passed to HeapFree.
    if (m_text != g_emptyText)
        HeapFree(GetProcessHeap(), 0, m_text);
    m_text = g_emptyText;
}
