// Counting layer of the test build: every spooler, GDI, heap and message-box call of
// CRfidPrinter goes through a recorder that passes it on to the system (or fails it on
// request). gdi_count_macros.h routes the calls here.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <string>
#include <vector>

struct GdiCounts
{
    int dcsCreated, dcsDeleted;
    int fontsCreated, fontsDeleted;
    int heapAllocs, heapFrees;
};

struct RecordedBox
{
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// Faults to inject; each is cleared once it fired.
struct GdiFaults
{
    bool failHeapAlloc;
    bool failSecondEnum;
    bool failStartDoc;
    bool noPrinters;  // the spooler lists none, for as long as it is set
};

extern GdiCounts g_gdiCounts;
extern GdiFaults g_gdiFaults;
extern std::vector<std::wstring> g_gdiCalls;      // one line per call, in order
extern std::vector<RecordedBox> g_gdiBoxes;       // boxes are recorded, not shown
void ResetGdiRecorder();

BOOL WINAPI CountedEnumPrintersW(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
LPVOID WINAPI CountedHeapAlloc(HANDLE, DWORD, SIZE_T);
BOOL WINAPI CountedHeapFree(HANDLE, DWORD, LPVOID);
HDC WINAPI CountedCreateDCW(LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW *);
BOOL WINAPI CountedDeleteDC(HDC);
int WINAPI CountedStartDocW(HDC, const DOCINFOW *);
int WINAPI CountedStartPage(HDC);
int WINAPI CountedSaveDC(HDC);
HFONT WINAPI CountedCreateFontIndirectW(const LOGFONTW *);
HGDIOBJ WINAPI CountedSelectObject(HDC, HGDIOBJ);
BOOL WINAPI CountedTextOutW(HDC, int, int, LPCWSTR, int);
BOOL WINAPI CountedRestoreDC(HDC, int);
BOOL WINAPI CountedDeleteObject(HGDIOBJ);
int WINAPI CountedEndPage(HDC);
int WINAPI CountedEndDoc(HDC);
int WINAPI CountedMessageBoxW(HWND, LPCWSTR, LPCWSTR, UINT);
