// Runs CRfidPrinter::PrintJob for the printer test script.
//   rfidprinter_probe print PRINTER DOCNAME   exit 0 when the job was started
//   rfidprinter_probe unknown PRINTER         exit 0 when the job fails with the box
//                                             "创建DC失败" (no owner), closed from here
#include <windows.h>
#include <cstdio>
#include <cwchar>

#include "rfid_printer.h"

namespace {

struct BoxSeen
{
    bool found;
    bool ownerless;
    WCHAR text[64];
};

BoxSeen g_box;

BOOL CALLBACK FindText(HWND child, LPARAM)
{
    WCHAR cls[16], text[64];
    GetClassNameW(child, cls, 16);
    GetWindowTextW(child, text, 64);
    if (lstrcmpiW(cls, L"Static") == 0 && text[0])
        lstrcpynW(g_box.text, text, 64);
    return TRUE;
}

// Finds the error box of this process by its caption, notes what it shows and closes it.
DWORD WINAPI CloseErrorBox(LPVOID)
{
    for (int i = 0; i < 3000; ++i) {
        HWND box = FindWindowW(L"#32770", L"错误报告");
        DWORD pid = 0;
        if (box)
            GetWindowThreadProcessId(box, &pid);
        if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
            g_box.found = true;
            g_box.ownerless = GetWindow(box, GW_OWNER) == nullptr;
            EnumChildWindows(box, FindText, 0);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(20);
    }
    return 1;
}

}  // namespace

CRfidPrinter g_printer;

int wmain(int argc, wchar_t **argv)
{
    if (argc == 4 && wcscmp(argv[1], L"print") == 0)
        return g_printer.PrintJob(argv[2], argv[3]) ? 0 : 1;
    if (argc == 3 && wcscmp(argv[1], L"unknown") == 0) {
        HANDLE watcher = CreateThread(nullptr, 0, CloseErrorBox, nullptr, 0, nullptr);
        BOOL ok = g_printer.PrintJob(argv[2], L"unknown printer");
        WaitForSingleObject(watcher, 60000);
        CloseHandle(watcher);
        if (ok || !g_box.found || !g_box.ownerless || wcscmp(g_box.text, L"创建DC失败") != 0) {
            printf("result=%d box=%d ownerless=%d\n", ok, g_box.found, g_box.ownerless);
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "usage: rfidprinter_probe print PRINTER DOC | unknown PRINTER\n");
    return 2;
}
