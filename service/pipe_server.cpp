#include "watchpost.h"

#include "paths.h"
#include "report.h"

UINT g_uCodePage;
WCHAR g_szModuleDir[kPathSize];
WCHAR g_szIniPath[kPathSize];
WCHAR g_szBoxTitle[kPathSize];

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace {

const DWORD kPipeBufferSize = 4096;
const DWORD kPipeDefaultTimeoutMs = 3000;
const DWORD kConnectRetryPauseMs = 20;
const DWORD kStopPauseMs = 1000;

HANDLE CreateReportPipe()
{
    const DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
    // Local clients only; systems before Vista refuse the flag, so ask again without it.
    HANDLE hPipe = CreateNamedPipeW(REPORT_PIPE_NAME, PIPE_ACCESS_DUPLEX,
                                    pipeMode | PIPE_REJECT_REMOTE_CLIENTS,
                                    PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize,
                                    kPipeDefaultTimeoutMs, NULL);
    if (hPipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
        hPipe = CreateNamedPipeW(REPORT_PIPE_NAME, PIPE_ACCESS_DUPLEX, pipeMode,
                                 PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize,
                                 kPipeDefaultTimeoutMs, NULL);
    }
    return hPipe;
}

// Folder and report file path. Both stay empty when they do not fit, and then nothing is
// written or started.
void SetUpPaths()
{
    g_szIniPath[0] = L'\0';
    if (GetModuleFolder(g_szModuleDir, kPathSize))
        JoinPath(g_szIniPath, kPathSize, g_szModuleDir, REPORT_FILE_NAME);
}

}  // namespace

DWORD WINAPI PipeServerThread(LPVOID)
{
    WCHAR szTitlePrefix[kPathSize] = L"";
    WCHAR szNewPrinterTitle[kPathSize];
    char szReportA[kReportMaxBytes];
    char szKeywordA[kReportFieldSize];
    char szPrinterA[kReportFieldSize];
    WCHAR szPrinterW[kReportFieldSize];

    g_uCodePage = GetACP();
    lstrcpynW(szNewPrinterTitle, NewPrinterTitle(g_uCodePage), kPathSize);
    SetUpPaths();

    HANDLE hPipe = CreateReportPipe();
    if (hPipe == INVALID_HANDLE_VALUE)
        return 0;
    HANDLE hWait = CreateEventW(NULL, FALSE, FALSE, NULL);

    for (;;) {
        if (!ConnectNamedPipe(hPipe, NULL) && GetLastError() != ERROR_PIPE_CONNECTED) {
            // A client that came and went before the call leaves the instance to be
            // disconnected first; the pause keeps a repeating failure from spinning.
            DisconnectNamedPipe(hPipe);
            PauseOn(hWait, kConnectRetryPauseMs);
            continue;
        }

        BOOL bExit = FALSE;
        DWORD cbRead = 0;
        ZeroMemory(szReportA, sizeof szReportA);
        if (ReadFile(hPipe, szReportA, sizeof szReportA, &cbRead, NULL)) {
            // An over-long field voids the report: both come back empty, nothing matches.
            SplitReport(szReportA, cbRead, szKeywordA, szPrinterA);
            if (!MultiByteToWideChar(CP_THREAD_ACP, 0, szPrinterA, -1, szPrinterW,
                                     kReportFieldSize))
                szPrinterW[0] = L'\0';
            wsprintfW(g_szBoxTitle, BOX_TITLE_PREFIX_FORMAT, szTitlePrefix, szPrinterW,
                      BOX_VERSION_TEXT);
            bExit = DispatchReport(szKeywordA, szPrinterW, g_szBoxTitle, szNewPrinterTitle,
                                   hWait);
        }

        FlushFileBuffers(hPipe);
        DisconnectNamedPipe(hPipe);
        if (bExit)
            break;
    }

    g_bStop = 1;
    SetEvent(g_hSpoolEvent);
    PauseOn(hWait, kStopPauseMs);
    return 0;
}
