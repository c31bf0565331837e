// Test stand-in for winspool.drv, loaded by Watchpost from its own folder: records the
// spooler calls in spool.log beside itself. Printers: "Missing" and "" do not exist,
// "Big..." needs more than 256 bytes for level 5, "Direct..." prints directly, any other
// already spools queued. Opening "Block..." holds the caller, once the open is logged,
// until the test sets the event SPOOL_RELEASE_EVENT (when the test made one).
#include <windows.h>
#include <stdio.h>
#include <winspool.h>

#include "fake_winspool.h"

namespace {

// Set in DllMain so that Log writes beside this DLL rather than beside the executable.
HMODULE module;
// Bounds the hold, so a test that never releases cannot keep a thread forever.
const DWORD kBlockLimitMs = 120000;
// Every successful open hands back this one value, and the other exports ignore the handle.
const DWORD kFakeHandle = 0x5157;

// Cuts the DLL path back to its last backslash and adds "spool.log", giving up if there is no
// room. A line that vsnprintf had to cut is dropped rather than written in part. Each line opens
// the file again in shared append mode, so several threads or processes can log to it.
void Log(const char *format, ...)
{
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    while (n > 0 && path[n - 1] != L'\\')
        n--;
    if (n == 0 || n + 10 >= MAX_PATH)
        return;
    lstrcpyW(path + n, L"spool.log");
    char line[512];
    va_list args;
    va_start(args, format);
    int cb = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (cb < 0 || cb >= (int)sizeof line - 1)
        return;
    line[cb++] = '\n';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, line, cb, &written, NULL);
    CloseHandle(file);
}

// Name from the last successful open; GetPrinterW describes this printer whatever handle it is
// given.
WCHAR openPrinter[300];

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        module = instance;
    return TRUE;
}

// The open is logged before anything else, so failed and held opens show in the log too. A "Block"
// name waits only when the release event exists, and never longer than kBlockLimitMs.
__declspec(dllexport) BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE handle,
                                               LPPRINTER_DEFAULTSW defaults)
{
    char utf8[300];
    WideCharToMultiByte(CP_UTF8, 0, name ? name : L"(null)", -1, utf8, sizeof utf8, NULL, NULL);
    Log("open %s access=0x%lx", utf8, defaults ? (unsigned long)defaults->DesiredAccess : 0ul);
    if (!name || !name[0] || lstrcmpW(name, L"Missing") == 0) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    if (wcsncmp(name, L"Block", 5) == 0) {
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, SPOOL_RELEASE_EVENT);
        if (release) {
            WaitForSingleObject(release, kBlockLimitMs);
            CloseHandle(release);
        }
    }
    lstrcpynW(openPrinter, name, 300);
    *handle = (HANDLE)(ULONG_PTR)kFakeHandle;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI ClosePrinter(HANDLE)
{
    Log("close");
    return TRUE;
}

// The size needed is the structure plus the name and port with their terminators. For example,
// "Printer" adds 16 bytes and "LPT1:" adds 12. A "Big" name adds 300 more. needed is always set,
// and any level other than 5 fails as if the buffer were too small. The strings are packed into
// the caller's buffer right after the structure.
__declspec(dllexport) BOOL WINAPI GetPrinterW(HANDLE, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                              LPDWORD needed)
{
    Log("get level=%lu size=%lu", (unsigned long)level, (unsigned long)cbBuf);
    const WCHAR *port = L"LPT1:";
    DWORD cbName = (lstrlenW(openPrinter) + 1) * sizeof(WCHAR);
    DWORD cbPort = (lstrlenW(port) + 1) * sizeof(WCHAR);
    DWORD total = sizeof(PRINTER_INFO_5W) + cbName + cbPort;
    if (wcsncmp(openPrinter, L"Big", 3) == 0)
        total += 300;
    *needed = total;
    if (level != 5 || total > cbBuf) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PRINTER_INFO_5W *info = (PRINTER_INFO_5W *)buffer;
    WCHAR *strings = (WCHAR *)(info + 1);
    CopyMemory(strings, openPrinter, cbName);
    CopyMemory((BYTE *)strings + cbName, port, cbPort);
    info->pPrinterName = strings;
    info->pPortName = (WCHAR *)((BYTE *)strings + cbName);
    // Direct printers get PRINTER_ATTRIBUTE_DIRECT and all others get PRINTER_ATTRIBUTE_QUEUED,
    // each with the same extra bit.
    info->Attributes = wcsncmp(openPrinter, L"Direct", 6) == 0 ? PRINTER_ATTRIBUTE_DIRECT | 0x40
                                                          : PRINTER_ATTRIBUTE_QUEUED | 0x40;
    info->DeviceNotSelectedTimeout = 15000;
    info->TransmissionRetryTimeout = 45000;
    return TRUE;
}

// Succeeds for every call. For level 5 it logs the attributes, name and both timeouts, so a test
// can check what the caller wrote.
__declspec(dllexport) BOOL WINAPI SetPrinterW(HANDLE, DWORD level, LPBYTE buffer, DWORD command)
{
    if (level == 5 && buffer) {
        PRINTER_INFO_5W *info = (PRINTER_INFO_5W *)buffer;
        char utf8[300];
        WideCharToMultiByte(CP_UTF8, 0, info->pPrinterName, -1, utf8, sizeof utf8, NULL, NULL);
        Log("set level=5 command=%lu attributes=0x%lx name=%s timeouts=%lu,%lu",
            (unsigned long)command, (unsigned long)info->Attributes, utf8,
            (unsigned long)info->DeviceNotSelectedTimeout,
            (unsigned long)info->TransmissionRetryTimeout);
    } else {
        Log("set level=%lu command=%lu data=%s", (unsigned long)level, (unsigned long)command,
            buffer ? "yes" : "null");
    }
    return TRUE;
}

}  // extern "C"
