/*
 * Connects to the report pipe as a client, retrying until the timeout, and then drains reads until
 * the service disconnects.
 */
#include "report_pipe.h"

#include "report.h"

HANDLE OpenReportPipe(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HANDLE pipe = CreateFileW(REPORT_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                  OPEN_EXISTING, 0, NULL);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            // The result is ignored, so the handle is returned even if the mode change fails.
            SetNamedPipeHandleState(pipe, &mode, NULL, NULL);
            return pipe;
        }
        // Unsigned subtraction keeps elapsed correct even across GetTickCount wraparound.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return INVALID_HANDLE_VALUE;
        // Busy: wait for the instance; not there yet: poll.
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(REPORT_PIPE_NAME, timeoutMs - elapsed);
        else
            Sleep(10);
    }
}

void WaitForDisconnect(HANDLE pipe)
{
    char byte;
    DWORD cb;
    // The loop discards any bytes it reads and ends once ReadFile fails, as it does after the
    // server disconnects.
    while (ReadFile(pipe, &byte, 1, &cb, NULL)) {
    }
}
