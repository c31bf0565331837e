// Client side of the report pipe: the report client, the tests and the benchmarks.
#pragma once

#include <windows.h>

// Opens the report pipe for reading and writing in message read mode, waiting up to
// timeoutMs for the service or for a busy instance. INVALID_HANDLE_VALUE when it stays away.
HANDLE OpenReportPipe(DWORD timeoutMs);

// The service never answers: a read returns only once it has disconnected us.
void WaitForDisconnect(HANDLE pipe);
