#include "watchpost.h"

#include <shlwapi.h>

WCHAR g_szNewPrinter[kPathSize];
PRINTER_DEFAULTSW g_PrinterDefaults;
HANDLE g_hPrinter;
PrinterInfo5Buffer g_PrinterInfo5;
PrinterKeyNode *g_pPrinterKeys;

namespace {

const DWORD kKeyNameSize = 256;  // what RegEnumKeyExW may return, NUL included

#define PRINTERS_KEY_PATH L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"

// g_szNewPrinter is written by the pipe thread while the worker may read it. The count is
// odd while a copy is in progress; the worker takes a name only when the count did not
// change across its own copy. A torn copy is dropped: the writer sets the event after it,
// so the worker comes back for the later name.
volatile LONG newPrinterSeq;
WCHAR szSpoolPrinter[kPathSize];  // the worker's own copy

BOOL TakeNewPrinter(WCHAR *name, int cchName)
{
    LONG before = InterlockedCompareExchange(&newPrinterSeq, 0, 0);
    if (before & 1)
        return FALSE;
    const volatile WCHAR *source = g_szNewPrinter;
    int i = 0;
    for (; i < cchName - 1 && source[i]; i++)
        name[i] = source[i];
    name[i] = L'\0';
    return InterlockedCompareExchange(&newPrinterSeq, 0, 0) == before;
}

void FreePrinterKeys()
{
    while (g_pPrinterKeys) {
        PrinterKeyNode *next = g_pPrinterKeys->pNext;
        HeapFree(GetProcessHeap(), 0, g_pPrinterKeys);
        g_pPrinterKeys = next;
    }
}

// Collects every subkey name, in the order the registry gives them, and closes the key.
// An allocation failure ends the list where it stands.
void ListPrinterKeys()
{
    HKEY hKey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PRINTERS_KEY_PATH, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return;
    PrinterKeyNode **tail = &g_pPrinterKeys;
    WCHAR szName[kPathSize];
    for (DWORD index = 0;; index++) {
        DWORD cchName = kKeyNameSize;
        if (RegEnumKeyExW(hKey, index, szName, &cchName, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        PrinterKeyNode *node =
            (PrinterKeyNode *)HeapAlloc(GetProcessHeap(), 0, sizeof(PrinterKeyNode));
        if (!node)
            break;
        lstrcpynW(node->szName, szName, kPathSize);
        node->pNext = NULL;
        *tail = node;
        tail = &node->pNext;
    }
    RegCloseKey(hKey);
}

}  // namespace

void PurgePrinterQueue(const WCHAR *printer)
{
    PRINTER_DEFAULTSW defaults;
    defaults.pDatatype = NULL;
    defaults.pDevMode = NULL;
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE hPrinter;
    if (!OpenPrinterW((LPWSTR)printer, &hPrinter, &defaults))
        return;
    SetPrinterW(hPrinter, 0, NULL, PRINTER_CONTROL_PURGE);
    ClosePrinter(hPrinter);
}

int CleanPrinterRegistry()
{
    // The previous clean-up's list is no longer read.
    FreePrinterKeys();
    ListPrinterKeys();

    const int cchKeyPath = lstrlenW(PRINTERS_KEY_PATH L"\\");
    WCHAR szPath[kPathSize];
    for (PrinterKeyNode *node = g_pPrinterKeys; node; node = node->pNext) {
        if (!StrStrW(node->szName, L","))
            continue;
        // A name too long for the path buffer is left in place.
        if (cchKeyPath + lstrlenW(node->szName) >= kPathSize)
            continue;
        StrCpyW(szPath, PRINTERS_KEY_PATH L"\\");
        StrCatW(szPath, node->szName);
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, szPath);
    }
    return 1;
}

void HandOverNewPrinter(const WCHAR *printer)
{
    InterlockedIncrement(&newPrinterSeq);
    lstrcpynW(g_szNewPrinter, printer, kPathSize);
    InterlockedIncrement(&newPrinterSeq);
    SetEvent(g_hSpoolEvent);
}

DWORD WINAPI SpoolModeThread(LPVOID)
{
    for (;;) {
        // A failed wait (no event) ends the worker rather than spin.
        if (WaitForSingleObject(g_hSpoolEvent, INFINITE) != WAIT_OBJECT_0)
            return 0;
        if (g_bStop)
            return 0;
        if (TakeNewPrinter(szSpoolPrinter, kPathSize))
            EnableQueuedSpooling(szSpoolPrinter);
    }
}

int EnableQueuedSpooling(const WCHAR *printer)
{
    g_PrinterDefaults.pDatatype = NULL;
    g_PrinterDefaults.pDevMode = NULL;
    g_PrinterDefaults.DesiredAccess = PRINTER_ALL_ACCESS;
    if (!OpenPrinterW((LPWSTR)printer, &g_hPrinter, &g_PrinterDefaults))
        return 0;

    int result = 0;
    DWORD cbNeeded = 0;
    if (GetPrinterW(g_hPrinter, 5, g_PrinterInfo5.bytes, kPrinterInfo5Size, &cbNeeded)) {
        g_PrinterInfo5.info.Attributes &= ~PRINTER_ATTRIBUTE_DIRECT;
        g_PrinterInfo5.info.Attributes |= PRINTER_ATTRIBUTE_QUEUED;
        result = SetPrinterW(g_hPrinter, 5, g_PrinterInfo5.bytes, 0) ? 1 : 0;
    }
    ClosePrinter(g_hPrinter);
    g_hPrinter = NULL;
    return result;
}
