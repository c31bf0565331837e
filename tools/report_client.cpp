// Plays the printer side: sends one status report as one message on the report pipe.
//
//   report_client [options] TEXT      send TEXT (8-bit, in the ANSI code page)
//   report_client [options] --file F  send the bytes of file F as they stand
//   report_client [options] --connect-only
//                                     connect, then close without writing
// Options:
//   --repeat N      write the message N times on one connection
//   --no-wait       do not wait for the service to disconnect after the write
//   --timeout MS    how long to wait for the pipe (default 5000)
//
// Exit codes: 0 sent (and, unless --no-wait, the service disconnected), 1 usage,
// 2 no pipe, 3 write failed, 4 file unreadable.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "report_pipe.h"

namespace {

const DWORD kMaxFileBytes = 64 * 1024;

int Usage()
{
    fprintf(stderr,
            "usage: report_client [--repeat N] [--no-wait] [--timeout MS] "
            "(TEXT | --file PATH | --connect-only)\n");
    return 1;
}

BOOL ReadWholeFile(const char *path, char *data, DWORD cbData, DWORD *cbRead)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL ok = ReadFile(file, data, cbData, cbRead, NULL);
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    int repeat = 1;
    BOOL wait = TRUE;
    BOOL connectOnly = FALSE;
    DWORD timeoutMs = 5000;
    const char *file = NULL;
    const char *text = NULL;

    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--no-wait"))
            wait = FALSE;
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeoutMs = (DWORD)atoi(argv[++i]);
        else if (!strcmp(argv[i], "--file") && i + 1 < argc)
            file = argv[++i];
        else if (!strcmp(argv[i], "--connect-only"))
            connectOnly = TRUE;
        else if (!text)
            text = argv[i];
        else
            return Usage();
    }
    if ((text != NULL) + (file != NULL) + connectOnly != 1 || repeat < 1)
        return Usage();

    static char data[kMaxFileBytes];
    DWORD cbData = 0;
    if (file) {
        if (!ReadWholeFile(file, data, sizeof data, &cbData))
            return 4;
    } else if (text) {
        size_t n = strlen(text);
        if (n > sizeof data)
            return Usage();
        memcpy(data, text, n);
        cbData = (DWORD)n;
    }

    HANDLE pipe = OpenReportPipe(timeoutMs);
    if (pipe == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "report_client: no pipe (error %lu)\n", GetLastError());
        return 2;
    }

    int rc = 0;
    for (int i = 0; i < repeat && !connectOnly; i++) {
        DWORD written = 0;
        if (!WriteFile(pipe, data, cbData, &written, NULL) || written != cbData) {
            // The service may disconnect before a repeated write: only the first counts.
            if (i == 0) {
                fprintf(stderr, "report_client: write failed (error %lu)\n", GetLastError());
                rc = 3;
            }
            break;
        }
    }
    if (rc == 0 && wait && !connectOnly)
        WaitForDisconnect(pipe);
    CloseHandle(pipe);
    return rc;
}
