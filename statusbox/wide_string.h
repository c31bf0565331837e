// WideString: the small owned UTF-16 string of the popup's item texts and link.
#pragma once

#include <windows.h>

class WideString {
public:
    WideString();
    ~WideString();

    // Copies text (NULL counts as empty). FALSE, and empty, when memory runs out.
    BOOL Assign(const WCHAR *text);
    void Empty();
    BOOL IsEmpty() const { return m_text[0] == L'\0'; }
    const WCHAR *Get() const { return m_text; }

private:
    WideString(const WideString &);
    WideString &operator=(const WideString &);

    WCHAR *m_text;  // heap copy, or the shared empty text
};
