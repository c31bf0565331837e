// Test stand-in for the status box: reads box.ini beside itself, appends
// "start TYPE|PRINTER" to notibell.log there and "dir=FOLDER|args=ARGS|show=N" (working
// directory, command line after the program, show command) to launch.log, and shows a
// "velmoKX" window titled as the real box titles it until WM_QUIT ends its loop. An empty
// TYPE ends it without a window.
#include <windows.h>

#include "paths.h"
#include "report.h"

namespace {

void AppendLog(const WCHAR *folder, const WCHAR *fileName, const WCHAR *line)
{
    WCHAR path[MAX_PATH];
    if (!JoinPath(path, MAX_PATH, folder, fileName))
        return;
    char utf8[1024];
    int cb = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8 - 1, NULL, NULL);
    if (cb <= 0)
        return;
    utf8[cb - 1] = '\n';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, utf8, cb, &written, NULL);
    CloseHandle(file);
}

// The command line after the program's own name.
const WCHAR *Arguments()
{
    const WCHAR *p = GetCommandLineW();
    if (*p == L'"') {
        for (p++; *p && *p != L'"'; p++) {
        }
        if (*p)
            p++;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            p++;
    }
    while (*p == L' ' || *p == L'\t')
        p++;
    return p;
}

void LogLaunch(const WCHAR *folder)
{
    WCHAR dir[MAX_PATH];
    if (!GetCurrentDirectoryW(MAX_PATH, dir))
        dir[0] = L'\0';
    STARTUPINFOW si;
    GetStartupInfoW(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    WCHAR args[MAX_PATH];
    lstrcpynW(args, Arguments(), MAX_PATH);
    WCHAR line[3 * MAX_PATH];
    wsprintfW(line, L"dir=%s|args=%s|show=%d", dir, args, show);
    AppendLog(folder, L"launch.log", line);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    WCHAR folder[MAX_PATH], ini[MAX_PATH];
    if (!GetModuleFolder(folder, MAX_PATH) || !JoinPath(ini, MAX_PATH, folder, REPORT_FILE_NAME))
        return 1;
    WCHAR type[kReportValueSize], printer[kReportValueSize];
    GetPrivateProfileStringW(REPORT_SECTION, REPORT_KEY_TYPE, L"", type, kReportValueSize, ini);
    GetPrivateProfileStringW(REPORT_SECTION, REPORT_KEY_PRINTER, L"", printer, kReportValueSize,
                             ini);
    WCHAR line[400];
    wsprintfW(line, L"start %s|%s", type, printer);
    LogLaunch(folder);
    AppendLog(folder, L"notibell.log", line);
    if (!type[0])
        return 0;

    WCHAR title[kBoxTitleSize];
    if (lstrcmpW(type, REPORT_WIDE(RK_NEWCONNECT)) == 0)
        lstrcpynW(title, NewPrinterTitle(GetACP()), kBoxTitleSize);
    else
        wsprintfW(title, BOX_TITLE_FORMAT, printer, BOX_VERSION_TEXT);

    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = BOX_CLASS_NAME;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, BOX_CLASS_NAME, title, WS_POPUP,
                                0, 0, 120, 40, NULL, NULL, instance, NULL);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0)
        DispatchMessageW(&msg);
    DestroyWindow(hwnd);
    return 0;
}
