// Benchmark baseline: a pipe server with the service's pipe parameters that only accepts,
// reads one message and disconnects. A message starting with "exit" ends it.
#include <windows.h>
#include <string.h>

#include "report.h"

#ifndef PIPE_REJECT_REMOTE_CLIENTS
// Supplies the flag for SDK headers that lack it.
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const DWORD mode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
    HANDLE pipe = CreateNamedPipeW(REPORT_PIPE_NAME, PIPE_ACCESS_DUPLEX,
                                   mode | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
                                   4096, 4096, 3000, NULL);
    // Where the system rejects the remote-client flag with ERROR_INVALID_PARAMETER, the pipe is
    // created again without it.
    if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        pipe = CreateNamedPipeW(REPORT_PIPE_NAME, PIPE_ACCESS_DUPLEX, mode,
                                PIPE_UNLIMITED_INSTANCES, 4096, 4096, 3000, NULL);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    char text[kReportMaxBytes];
    for (;;) {
        // ERROR_PIPE_CONNECTED means a client connected before this call and counts as success.
        // Any other failure resets the instance and retries after 20 ms.
        if (!ConnectNamedPipe(pipe, NULL) && GetLastError() != ERROR_PIPE_CONNECTED) {
            DisconnectNamedPipe(pipe);
            Sleep(20);
            continue;
        }
        DWORD cb = 0;
        ZeroMemory(text, sizeof text);
        BOOL read = ReadFile(pipe, text, sizeof text, &cb, NULL);
        // Waits until the client has read the reply so that the disconnect does not throw away
        // unread data.
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
        if (read && cb >= 4 && memcmp(text, "exit", 4) == 0)
            return 0;
    }
}
