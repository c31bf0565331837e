/*
 * Keeps one job object that kills its processes once its handle closes; Start creates each child
 * suspended and resumes it only after it joins the job.
 */
#include "child_job.h"

ChildJob::ChildJob() : m_job(::CreateJobObjectW(nullptr, nullptr))
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (m_job)
        ::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
}

ChildJob::~ChildJob()
{
    if (m_job)
        ::CloseHandle(m_job);
}

BOOL ChildJob::Start(const std::wstring &exe, const std::wstring &cmd, PROCESS_INFORMATION *pi)
{
    // A copy, since CreateProcessW may write into the command-line buffer.
    std::wstring line = cmd;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    ZeroMemory(pi, sizeof(*pi));
    if (!::CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, pi))
        return FALSE;
    // On failure the suspended child is ended and pi is zeroed, so the caller gets no handles to
    // close.
    if (!m_job || !::AssignProcessToJobObject(m_job, pi->hProcess)) {
        ::TerminateProcess(pi->hProcess, 99);
        ::CloseHandle(pi->hThread);
        ::CloseHandle(pi->hProcess);
        ZeroMemory(pi, sizeof(*pi));
        return FALSE;
    }
    ::ResumeThread(pi->hThread);
    return TRUE;
}
