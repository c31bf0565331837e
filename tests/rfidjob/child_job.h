// ChildJob: starts the processes of a test inside a job that ends them all when the job's
// last handle closes, so that none outlives the test, even a test that is killed.
#pragma once

#include <windows.h>

#include <string>

class ChildJob
{
public:
    ChildJob();
    ~ChildJob();

    // Starts exe with the command line cmd in the job; FALSE when it did not start.
    BOOL Start(const std::wstring &exe, const std::wstring &cmd, PROCESS_INFORMATION *pi);

private:
    ChildJob(const ChildJob &) = delete;
    ChildJob &operator=(const ChildJob &) = delete;

    HANDLE m_job;
};
