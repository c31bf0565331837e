// The recorders of gdi_count.h; they call the system.
#include <windows.h>
#include <string>
#include <vector>

#include "gdi_count.h"

// Counters the tests compare after a run; ResetGdiRecorder sets them back to zero between cases.
GdiCounts g_gdiCounts;
GdiFaults g_gdiFaults;
std::vector<std::wstring> g_gdiCalls;
std::vector<RecordedBox> g_gdiBoxes;

namespace {
// Counts EnumPrintersW calls since the last reset. failSecondEnum acts on the second call, which
// is the buffer-filling call when the caller first asks for the size.
int s_enumCalls = 0;
// Holds the handle from the latest CreateFontIndirectW, so SelectObject and DeleteObject can tell
// that font from other objects. It is null after a reset or after a failed creation.
HFONT s_lastFont = nullptr;

void Record(const std::wstring &line)
{
    g_gdiCalls.push_back(line);
}
}

// Clears the counts, the faults, the call log, the boxes and both private trackers, so each case
// counts enumerations from zero again.
void ResetGdiRecorder()
{
    g_gdiCounts = GdiCounts();
    g_gdiFaults = GdiFaults();
    g_gdiCalls.clear();
    g_gdiBoxes.clear();
    s_enumCalls = 0;
    s_lastFont = nullptr;
}

BOOL WINAPI CountedEnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buf, DWORD size,
                                 LPDWORD needed, LPDWORD returned)
{
    Record(L"EnumPrintersW " + std::to_wstring(flags) + L" " + std::to_wstring(level) +
           (buf ? L" buffer" : L" null") + L" " + (name ? name : L"(null)"));
    // The count goes up before the fault is checked, so the fault fires on the second call even if
    // it was set after the first one. It is then cleared, so a later call reaches the spooler.
    if (++s_enumCalls == 2 && g_gdiFaults.failSecondEnum) {
        g_gdiFaults.failSecondEnum = false;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Reports an empty list without calling the spooler. Unlike the other faults, this flag is
    // never cleared here.
    if (g_gdiFaults.noPrinters) {
        *needed = 0;
        *returned = 0;
        return TRUE;
    }
    return EnumPrintersW(flags, name, level, buf, size, needed, returned);
}

LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    // Fails exactly one allocation and does not count it. Only blocks that were really handed out
    // raise heapAllocs.
    if (g_gdiFaults.failHeapAlloc) {
        g_gdiFaults.failHeapAlloc = false;
        return nullptr;
    }
    LPVOID p = HeapAlloc(heap, flags, bytes);
    if (p)
        ++g_gdiCounts.heapAllocs;
    return p;
}

BOOL WINAPI CountedHeapFree(HANDLE heap, DWORD flags, LPVOID p)
{
    // Counted before the call and whatever its result, so heapFrees counts every free attempt.
    ++g_gdiCounts.heapFrees;
    return HeapFree(heap, flags, p);
}

HDC WINAPI CountedCreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW *dm)
{
    // Only the driver and device names are logged in full; the port and devmode are logged as
    // present or null.
    Record(std::wstring(L"CreateDCW ") + (driver ? driver : L"(null)") + L" " + (device ? device : L"(null)") +
           (port ? L" port" : L" null") + (dm ? L" devmode" : L" null"));
    HDC dc = CreateDCW(driver, device, port, dm);
    // Only DCs that were really created are counted, so a failed creation needs no DeleteDC for
    // the counts to balance.
    if (dc)
        ++g_gdiCounts.dcsCreated;
    return dc;
}

BOOL WINAPI CountedDeleteDC(HDC dc)
{
    Record(L"DeleteDC");
    BOOL ok = DeleteDC(dc);
    if (ok)
        ++g_gdiCounts.dcsDeleted;
    return ok;
}

int WINAPI CountedStartDocW(HDC dc, const DOCINFOW *di)
{
    // The first number is 1 only when cbSize matches DOCINFOW; the last is fwType. The document
    // name is logged as given.
    Record(L"StartDocW " + std::to_wstring(di->cbSize == sizeof(DOCINFOW)) + L" " + di->lpszDocName +
           (di->lpszOutput ? L" output" : L" null") + (di->lpszDatatype ? L" datatype" : L" null") + L" " +
           std::to_wstring(di->fwType));
    // Returns SP_ERROR without touching the DC, then clears itself, so the next job's StartDocW
    // reaches the system.
    if (g_gdiFaults.failStartDoc) {
        g_gdiFaults.failStartDoc = false;
        return SP_ERROR;
    }
    return StartDocW(dc, di);
}

int WINAPI CountedStartPage(HDC dc)
{
    Record(L"StartPage");
    return StartPage(dc);
}

int WINAPI CountedSaveDC(HDC dc)
{
    Record(L"SaveDC");
    return SaveDC(dc);
}

HFONT WINAPI CountedCreateFontIndirectW(const LOGFONTW *lf)
{
    // Every field but the four the job sets must be zero.
    LOGFONTW rest = *lf;
    // Zeroing the four expected fields in a copy lets one memcmp check every other field, face
    // name included. For example, height 20, width 12, weight 400 and charset 1 with nothing else
    // set logs "rest-zero".
    rest.lfHeight = 0;
    rest.lfWidth = 0;
    rest.lfWeight = 0;
    rest.lfCharSet = 0;
    static const LOGFONTW zero = {};
    bool otherZero = memcmp(&rest, &zero, sizeof(rest)) == 0;
    Record(L"CreateFontIndirectW " + std::to_wstring(lf->lfHeight) + L" " + std::to_wstring(lf->lfWidth) + L" " +
           std::to_wstring(lf->lfWeight) + L" " + std::to_wstring(lf->lfCharSet) +
           (otherZero ? L" rest-zero" : L" rest-set"));
    HFONT font = CreateFontIndirectW(lf);
    if (font)
        ++g_gdiCounts.fontsCreated;
    // Overwritten even with null, so after a failed creation no later object is taken for the
    // font.
    s_lastFont = font;
    return font;
}

HGDIOBJ WINAPI CountedSelectObject(HDC dc, HGDIOBJ obj)
{
    // A null object never counts as the font, even while s_lastFont is null.
    Record(std::wstring(L"SelectObject ") + (obj && obj == s_lastFont ? L"font" : L"other"));
    return SelectObject(dc, obj);
}

BOOL WINAPI CountedTextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    // count gives the length, so the text needs no terminator; two blanks at x 100, y 0 log
    // "TextOutW 100 0 [  ]".
    Record(L"TextOutW " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" [" + std::wstring(text, count) + L"]");
    return TextOutW(dc, x, y, text, count);
}

BOOL WINAPI CountedRestoreDC(HDC dc, int saved)
{
    Record(L"RestoreDC " + std::to_wstring(saved));
    return RestoreDC(dc, saved);
}

BOOL WINAPI CountedDeleteObject(HGDIOBJ obj)
{
    // fontsDeleted goes up only for a successful delete of the most recent font.
    bool isFont = obj && obj == s_lastFont;
    Record(std::wstring(L"DeleteObject ") + (isFont ? L"font" : L"other"));
    BOOL ok = DeleteObject(obj);
    if (ok && isFont)
        ++g_gdiCounts.fontsDeleted;
    return ok;
}

int WINAPI CountedEndPage(HDC dc)
{
    Record(L"EndPage");
    return EndPage(dc);
}

int WINAPI CountedEndDoc(HDC dc)
{
    Record(L"EndDoc");
    return EndDoc(dc);
}

int WINAPI CountedMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    Record(L"MessageBoxW");
    // A null text or caption is stored as an empty string. No box is shown, and the call answers
    // IDOK as if OK had been pressed.
    g_gdiBoxes.push_back(RecordedBox{ owner, text ? text : L"", caption ? caption : L"", type });
    return IDOK;
}
