// Benchmark client: sends COUNT reports of TEXT, one connection each, waiting for the
// server's disconnect every time, and prints the rate and the server's private bytes.
//   bench_client COUNT TEXT
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "report_pipe.h"

namespace {

// Type of GetNamedPipeServerProcessId, looked up at run time. Where kernel32 lacks it, serverPid
// stays 0 and the server's memory is not read.
typedef BOOL(WINAPI *ServerPidFn)(HANDLE, PULONG);

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 1;
    int count = atoi(argv[1]);
    const char *text = argv[2];
    DWORD cbText = (DWORD)strlen(text);
    ULONG serverPid = 0;
    ServerPidFn serverPidFn =
        (ServerPidFn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                            "GetNamedPipeServerProcessId");

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // Each report opens its own connection, writes once, then reads until ReadFile fails at the
    // server's disconnect, so the time covers the full round trip.
    for (int i = 0; i < count; i++) {
        HANDLE pipe = OpenReportPipe(5000);
        if (pipe == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "bench_client: no pipe after %d reports\n", i);
            return 2;
        }
        if (!serverPid && serverPidFn)
            serverPidFn(pipe, &serverPid);
        DWORD mode = PIPE_READMODE_MESSAGE, cb;
        SetNamedPipeHandleState(pipe, &mode, NULL, NULL);
        WriteFile(pipe, text, cbText, &cb, NULL);
        char byte;
        while (ReadFile(pipe, &byte, 1, &cb, NULL)) {
        }
        CloseHandle(pipe);
    }
    QueryPerformanceCounter(&end);
    // Counter ticks divided by ticks per second; for example, 3,000,000 ticks at 10,000,000 per
    // second gives 0.3 seconds.
    double seconds = (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;

    // Wine leaves PrivateUsage at 0; its PagefileUsage counts the private bytes then.
    unsigned long privateBytes = 0;
    // The server is opened only once its process id is known.
    HANDLE process = serverPid ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                             serverPid)
                               : NULL;
    if (process) {
        PROCESS_MEMORY_COUNTERS_EX counters;
        ZeroMemory(&counters, sizeof counters);
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS *)&counters, sizeof counters))
            privateBytes = (unsigned long)(counters.PrivateUsage ? counters.PrivateUsage
                                                                 : counters.PagefileUsage);
        CloseHandle(process);
    }
    // Reports a rate of 0 rather than dividing by zero when no time was measured.
    printf("reports=%d seconds=%.3f per_second=%.0f server_pid=%lu private_bytes=%lu\n", count,
           seconds, seconds > 0 ? count / seconds : 0.0, serverPid, privateBytes);
    return 0;
}
