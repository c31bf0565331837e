// End-to-end tests of Watchpost under Wine: the real service in a fresh folder per test,
// started from another folder, reports through the real pipe, box.ini read back, boxes
// played by the stand-in Notibell.exe (which logs its starts) or by windows of this process.
// The service and every box it starts run in a job that the test ends on every path.
//
//   watchpost_e2e --watchpost=EXE --notibell=EXE --winspool=DLL --workdir=DIR
//                 [--expect-acp=N] [--hold-at=ID] [gtest flags]
//   watchpost_e2e --put-back[=ID]     (puts back the prefix keys a killed run left changed)
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <stddef.h>
#include <string>
#include <algorithm>
#include <memory>
#include <vector>

#include "fake_winspool.h"
#include "prefix_keys.h"
#include "report.h"
#include "report_pipe.h"

namespace {

struct Options {
    std::wstring watchpostExe, notibellExe, winspoolDll, workDir;
    UINT expectAcp = 0;
    std::string holdAt;  // a changed prefix key's id: the run stops there, to be killed
} options;

// Generous bounds: 32-bit Wine under qemu on a loaded machine takes seconds per process.
const DWORD kStartTimeoutMs = 60000;  // the service's pipe appears
const DWORD kServeTimeoutMs = 60000;  // a report is taken and the client disconnected
const DWORD kBoxTimeoutMs = 30000;    // a box shows up or goes
const DWORD kEndTimeoutMs = 30000;    // a process ends
const DWORD kCloseGiveUpMs = 2000;  // the service's bound on posting to one window

std::wstring Widen(const char *text)
{
    WCHAR buffer[1024];
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, 1024);
    return n > 0 ? std::wstring(buffer) : std::wstring();
}

std::string Narrow(const std::wstring &text)
{
    char buffer[2048];
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buffer, sizeof buffer, NULL, NULL);
    return n > 0 ? std::string(buffer) : std::string();
}

// Unix paths from CMake become Z: paths.
std::wstring WinPath(const char *path)
{
    std::wstring w = Widen(path);
    if (!w.empty() && w[0] == L'/')
        w = L"Z:" + w;
    for (WCHAR &c : w) {
        if (c == L'/')
            c = L'\\';
    }
    return w;
}

std::wstring Title(const std::wstring &printer) { return printer + L"  " BOX_VERSION_TEXT; }

void DeleteTree(const std::wstring &dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(dir + L"\\" + name);
            else
                DeleteFileW((dir + L"\\" + name).c_str());
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

// The service never answers; it is done with a client once it has disconnected it.
bool WaitForDisconnectWithin(HANDLE pipe, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (PeekNamedPipe(pipe, NULL, 0, NULL, NULL, NULL)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// Sends each message on one connection and waits for the service to disconnect.
bool SendMessages(const std::vector<std::string> &messages, DWORD timeoutMs = kStartTimeoutMs)
{
    HANDLE pipe = OpenReportPipe(timeoutMs);
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (size_t i = 0; i < messages.size(); i++) {
        DWORD written = 0;
        BOOL wrote = WriteFile(pipe, messages[i].data(), (DWORD)messages[i].size(), &written, NULL);
        if (i == 0 && (!wrote || written != messages[i].size()))
            ok = false;
    }
    if (!WaitForDisconnectWithin(pipe, kServeTimeoutMs))
        ok = false;
    CloseHandle(pipe);
    return ok;
}

bool Send(const std::string &message) { return SendMessages({message}); }

// The processes a test starts, and whatever they start in turn: all of them end with the
// job, also when the test stops at a failed assertion or this process dies.
class ProcessJob {
public:
    ProcessJob()
    {
        m_job = CreateJobObjectW(NULL, NULL);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        ZeroMemory(&limits, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    ~ProcessJob()
    {
        EndAll();
        CloseHandle(m_job);
    }
    ProcessJob(const ProcessJob &) = delete;
    ProcessJob &operator=(const ProcessJob &) = delete;

    // The process handle, or NULL. Its output goes to the file output, or nowhere.
    HANDLE Start(const std::wstring &exe, const std::wstring &dir,
                 const std::wstring &args = std::wstring(),
                 const std::wstring &output = std::wstring());

    // Processes of the job still running, by the name of their program; Wine's own helpers
    // started on a job process's behalf count too.
    DWORD Count(const WCHAR *exeName = NULL)
    {
        // The list's array is declared with one element: read the ids through a pointer into
        // a buffer of the real size.
        const DWORD kMaxIds = 64;
        ULONG_PTR buffer[2 + kMaxIds];
        ZeroMemory(buffer, sizeof buffer);
        JOBOBJECT_BASIC_PROCESS_ID_LIST *list = (JOBOBJECT_BASIC_PROCESS_ID_LIST *)buffer;
        list->NumberOfAssignedProcesses = kMaxIds;
        if (!QueryInformationJobObject(m_job, JobObjectBasicProcessIdList, list, sizeof buffer,
                                       NULL))
            return 0;
        DWORD listed = list->NumberOfProcessIdsInList;
        if (!exeName)
            return listed;
        const ULONG_PTR *ids = (const ULONG_PTR *)((const BYTE *)buffer +
                                                   offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST,
                                                            ProcessIdList));
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return 0;
        DWORD count = 0;
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            if (lstrcmpiW(entry.szExeFile, exeName) != 0)
                continue;
            for (DWORD i = 0; i < listed; i++) {
                if (ids[i] == entry.th32ProcessID)
                    count++;
            }
        }
        CloseHandle(snapshot);
        return count;
    }

    // Ends every process of the job and waits until they are gone.
    void EndAll()
    {
        TerminateJobObject(m_job, 1);
        DWORD start = GetTickCount();
        while (Count() > 0 && GetTickCount() - start < kEndTimeoutMs)
            Sleep(20);
    }

private:
    HANDLE m_job;
};

HANDLE ProcessJob::Start(const std::wstring &exe, const std::wstring &dir,
                         const std::wstring &args, const std::wstring &output)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE nul = CreateFileW(output.empty() ? L"NUL" : output.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             output.empty() ? OPEN_EXISTING : CREATE_ALWAYS, 0, NULL);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi;
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    std::vector<WCHAR> cmdLine(cmd.begin(), cmd.end());
    cmdLine.push_back(0);
    // Suspended until it is in the job, so nothing it starts escapes.
    BOOL ok = CreateProcessW(exe.c_str(), cmdLine.data(), NULL, NULL, TRUE, CREATE_SUSPENDED, NULL,
                             dir.c_str(), &si, &pi);
    CloseHandle(nul);
    if (!ok)
        return NULL;
    if (!AssignProcessToJobObject(m_job, pi.hProcess)) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return NULL;
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool PipeExists() { return WaitNamedPipeW(REPORT_PIPE_NAME, 50) || GetLastError() == ERROR_SEM_TIMEOUT; }

HWND WaitForWindow(const std::wstring &title, DWORD timeoutMs = kBoxTimeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND hwnd = FindWindowW(BOX_CLASS_NAME, title.c_str());
        if (hwnd || GetTickCount() - start >= timeoutMs)
            return hwnd;
        Sleep(20);
    }
}

bool WaitForNoWindow(const std::wstring &title, DWORD timeoutMs = kBoxTimeoutMs)
{
    DWORD start = GetTickCount();
    while (FindWindowW(BOX_CLASS_NAME, title.c_str())) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

LRESULT CALLBACK TestBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterBoxClass()
{
    static bool done = false;
    if (done)
        return;
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = TestBoxProc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = BOX_CLASS_NAME;
    RegisterClassW(&wc);
    done = true;
}

HWND CreateBoxWindow(const std::wstring &title)
{
    RegisterBoxClass();
    return CreateWindowExW(WS_EX_TOOLWINDOW, BOX_CLASS_NAME, title.c_str(), WS_POPUP, 0, 0, 60, 20,
                           NULL, NULL, GetModuleHandleW(NULL), NULL);
}

// A "velmoKX" window of this process on a thread of its own that ends on WM_QUIT, as a box
// does.
class ThreadBox {
public:
    explicit ThreadBox(const std::wstring &title) : m_title(title)
    {
        m_ready = CreateEventW(NULL, TRUE, FALSE, NULL);
        m_marked = CreateEventW(NULL, FALSE, FALSE, NULL);
        m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
        WaitForSingleObject(m_ready, kBoxTimeoutMs);
    }
    ~ThreadBox()
    {
        if (WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) {
            PostMessageW(m_hwnd, WM_QUIT, 0, 0);
            WaitForSingleObject(m_thread, kEndTimeoutMs);
        }
        CloseHandle(m_thread);
        CloseHandle(m_marked);
        CloseHandle(m_ready);
    }
    bool ClosedWithin(DWORD ms) { return WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }
    HWND Window() const { return m_hwnd; }

    // Whether the box is still open once it has read every message posted to it so far:
    // a WM_QUIT posted before would have ended it first.
    bool OpenAfterPostedMessages()
    {
        PostMessageW(m_hwnd, kMarkMessage, 0, 0);
        HANDLE handles[] = {m_marked, m_thread};
        return WaitForMultipleObjects(2, handles, FALSE, kBoxTimeoutMs) == WAIT_OBJECT_0;
    }

private:
    static DWORD WINAPI Run(LPVOID param)
    {
        ThreadBox *self = (ThreadBox *)param;
        self->m_hwnd = CreateBoxWindow(self->m_title);
        SetEvent(self->m_ready);
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) > 0) {
            if (msg.message == kMarkMessage)
                SetEvent(self->m_marked);
            else
                DispatchMessageW(&msg);
        }
        DestroyWindow(self->m_hwnd);
        return 0;
    }
    static const UINT kMarkMessage = WM_APP + 2;
    std::wstring m_title;
    HWND m_hwnd = NULL;
    HANDLE m_ready, m_marked, m_thread;
};

// Two windows of the box class, topmost, on a thread of their own that takes WM_QUIT and
// stays. Either one stays for good, and one above it goes once the service has moved on
// from it to the other (the other's first WM_QUIT); or, each WM_QUIT to one raises the other
// above it, so the two trade the top place for as long as the service posts to them.
class StubbornWindows {
public:
    enum Behaviour { kFirstPostedGoes, kTradePlaces };

    StubbornWindows(const std::wstring &title, Behaviour behaviour = kFirstPostedGoes)
        : m_title(title), m_behaviour(behaviour)
    {
        m_ready = CreateEventW(NULL, TRUE, FALSE, NULL);
        m_thread = CreateThread(NULL, 0, Run, this, 0, &m_threadId);
        WaitForSingleObject(m_ready, kBoxTimeoutMs);
    }
    ~StubbornWindows()
    {
        PostThreadMessageW(m_threadId, kStopMessage, 0, 0);
        WaitForSingleObject(m_thread, kEndTimeoutMs);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    bool Holds(HWND hwnd) const { return hwnd && (hwnd == m_windows[0] || hwnd == m_windows[1]); }
    // The window posted to first goes once the other one is posted to; that one stays.
    HWND Going() const { return m_firstPosted; }
    HWND Staying() const { return m_firstPosted == m_windows[0] ? m_windows[1] : m_windows[0]; }
    LONG QuitsTo(HWND hwnd) const { return hwnd == m_windows[0] ? m_quits[0] : hwnd == m_windows[1] ? m_quits[1] : 0; }
    // How often a WM_QUIT came to the other window than the one before.
    LONG Switches() const { return m_switches; }

private:
    static const UINT kStopMessage = WM_APP + 1;

    // Hidden: Wine restacks a shown window later, when its X events arrive, which could swap
    // the two while the service posts. The service's search sees hidden windows too.
    static HWND CreateOnTop(const std::wstring &title)
    {
        HWND hwnd = CreateBoxWindow(title);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return hwnd;
    }

    // Whichever of the two is on top, the first one posted to is the one the service gives
    // up on first.
    static DWORD WINAPI Run(LPVOID param)
    {
        StubbornWindows *self = (StubbornWindows *)param;
        self->m_windows[0] = CreateOnTop(self->m_title);
        self->m_windows[1] = CreateOnTop(self->m_title);
        SetEvent(self->m_ready);
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) != -1) {
            if (msg.message == kStopMessage && !msg.hwnd)
                break;
            if (msg.message != WM_QUIT) {
                DispatchMessageW(&msg);
                continue;
            }
            for (int i = 0; i < 2; i++) {
                if (msg.hwnd != self->m_windows[i])
                    continue;
                InterlockedIncrement(&self->m_quits[i]);
                if (self->m_lastPosted && msg.hwnd != self->m_lastPosted)
                    InterlockedIncrement(&self->m_switches);
                self->m_lastPosted = msg.hwnd;
                if (self->m_behaviour == kTradePlaces)
                    SetWindowPos(self->m_windows[1 - i], HWND_TOPMOST, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                else if (!self->m_firstPosted)
                    self->m_firstPosted = msg.hwnd;
                else if (msg.hwnd != self->m_firstPosted && IsWindow(self->m_firstPosted))
                    DestroyWindow(self->m_firstPosted);
            }
        }
        for (HWND hwnd : self->m_windows) {
            if (IsWindow(hwnd))
                DestroyWindow(hwnd);
        }
        return 0;
    }

    std::wstring m_title;
    Behaviour m_behaviour;
    HWND m_windows[2] = {NULL, NULL};
    HWND volatile m_firstPosted = NULL;
    HWND m_lastPosted = NULL;
    volatile LONG m_quits[2] = {0, 0};
    volatile LONG m_switches = 0;
    HANDLE m_ready, m_thread;
    DWORD m_threadId = 0;
};

const WCHAR kHeldEvent[] = L"WatchpostTestHeld";
const DWORD kHoldMs = 600000;

// With --hold-at, a run stops for good once it has changed that key, for the killed-run test
// to kill it there; the bound is only for a run started so by hand.
void HoldToBeKilled(const PrefixKey &key)
{
    if (options.holdAt != key.id)
        return;
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, kHeldEvent);
    if (held) {
        SetEvent(held);
        CloseHandle(held);
    }
    Sleep(kHoldMs);
    ADD_FAILURE() << "held at " << key.id << " and never killed";
}

// One service in a fresh folder of its own, with or without the stand-in box.
class ServiceTest : public ::testing::Test {
protected:
    virtual bool WithBox() const { return true; }
    virtual bool WithSpooler() const { return false; }

    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = options.workDir + L"\\" + Widen(info->test_suite_name()) + L"." + Widen(info->name());
        DeleteTree(m_dir);
        CreateDirectoryW(options.workDir.c_str(), NULL);
        ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), NULL)) << Narrow(m_dir);
        m_ini = m_dir + L"\\box.ini";
        m_log = m_dir + L"\\notibell.log";
        m_exe = m_dir + L"\\Watchpost.exe";
        ASSERT_TRUE(CopyFileW(options.watchpostExe.c_str(), m_exe.c_str(), FALSE))
            << Narrow(options.watchpostExe);
        if (WithBox()) {
            ASSERT_TRUE(CopyFileW(options.notibellExe.c_str(), (m_dir + L"\\Notibell.exe").c_str(),
                                  FALSE))
                << Narrow(options.notibellExe);
        }
        if (WithSpooler()) {
            ASSERT_TRUE(CopyFileW(options.winspoolDll.c_str(), (m_dir + L"\\winspool.drv").c_str(),
                                  FALSE))
                << Narrow(options.winspoolDll);
            m_appDefaults.reset(new SavedKey(kAppDefaultsKey));
            ASSERT_TRUE(m_appDefaults->Saved()) << m_appDefaults->Failure();
            // Wine loads the stand-in only when told to prefer a native winspool.drv.
            HKEY key;
            ASSERT_EQ(RegCreateKeyExW(kAppDefaultsKey.root,
                                      (std::wstring(kAppDefaultsKey.path) + L"\\DllOverrides").c_str(),
                                      0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                      ERROR_SUCCESS);
            RegSetValueExW(key, L"winspool.drv", 0, REG_SZ, (const BYTE *)L"native",
                           sizeof L"native");
            RegCloseKey(key);
            HoldToBeKilled(kAppDefaultsKey);
        }
        ASSERT_FALSE(PipeExists()) << "a service is already running";
        StartService();
    }

    void TearDown() override
    {
        // The service, a second instance and every box end here, whatever the test did.
        m_jobs.EndAll();
        m_appDefaults.reset();
        if (m_service) {
            CloseHandle(m_service);
            m_service = NULL;
        }
        EndOwnBoxWindows();
    }

    // Windows of this process left by a test that stopped early. Only its own thread can
    // destroy a window: this thread's go at once, another thread's loop is asked to end
    // with WM_QUIT, and waited for.
    static void EndOwnBoxWindows()
    {
        DWORD start = GetTickCount();
        HWND hwnd;
        while ((hwnd = FindOwnBoxWindow()) != NULL) {
            if (GetTickCount() - start >= kEndTimeoutMs) {
                ADD_FAILURE() << "a window of this process outlived the tear-down";
                return;
            }
            if (GetWindowThreadProcessId(hwnd, NULL) != GetCurrentThreadId())
                PostMessageW(hwnd, WM_QUIT, 0, 0);
            else if (DestroyWindow(hwnd))
                continue;
            Sleep(20);
        }
    }

    static HWND FindOwnBoxWindow()
    {
        for (HWND hwnd = NULL; (hwnd = FindWindowExW(NULL, hwnd, BOX_CLASS_NAME, NULL)) != NULL;) {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == GetCurrentProcessId())
                return hwnd;
        }
        return NULL;
    }

    // The service is started from the work folder, not from its own.
    void StartService()
    {
        m_service = m_jobs.Start(m_exe, options.workDir);
        ASSERT_NE(m_service, (HANDLE)NULL);
        DWORD start = GetTickCount();
        while (!PipeExists()) {
            ASSERT_LT(GetTickCount() - start, kStartTimeoutMs) << "no pipe";
            ASSERT_EQ(WaitForSingleObject(m_service, 20), (DWORD)WAIT_TIMEOUT) << "service ended";
        }
    }

    std::wstring Ini(const WCHAR *key)
    {
        WCHAR value[kReportValueSize];
        GetPrivateProfileStringW(REPORT_SECTION, key, L"<absent>", value, kReportValueSize,
                                 m_ini.c_str());
        return value;
    }

    void SetIni(const std::wstring &type, const std::wstring &printer)
    {
        WritePrivateProfileStringW(REPORT_SECTION, REPORT_KEY_TYPE, type.c_str(), m_ini.c_str());
        WritePrivateProfileStringW(REPORT_SECTION, REPORT_KEY_PRINTER, printer.c_str(),
                                   m_ini.c_str());
    }

    std::vector<std::string> LogLines(const std::wstring &path = std::wstring())
    {
        std::vector<std::string> lines;
        HANDLE file = CreateFileW((path.empty() ? m_log : path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return lines;
        static char data[65536];
        DWORD cb = 0;
        ReadFile(file, data, sizeof data - 1, &cb, NULL);
        CloseHandle(file);
        std::string text(data, cb), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    // Waits until the log at path holds at least count lines.
    bool WaitForLines(const std::wstring &path, size_t count)
    {
        DWORD start = GetTickCount();
        while (LogLines(path).size() < count) {
            if (GetTickCount() - start >= kBoxTimeoutMs)
                return false;
            Sleep(20);
        }
        return true;
    }

    // Waits for the box started count to reach count.
    bool WaitForStarts(size_t count) { return WaitForLines(m_log, count); }

    DWORD BoxProcesses() { return m_jobs.Count(L"Notibell.exe"); }

    // Waits until exactly this many boxes run. The service starts a box before it lets the
    // client go, and a box started by mistake shows its window and stays, so it keeps the
    // count above.
    bool WaitForBoxProcesses(DWORD boxes)
    {
        DWORD start = GetTickCount();
        while (BoxProcesses() != boxes) {
            if (GetTickCount() - start >= kBoxTimeoutMs)
                return false;
            Sleep(20);
        }
        return true;
    }

    // Waits for the service to end; its exit code, or ~0u when it is still running.
    DWORD WaitForServiceEnd()
    {
        if (WaitForSingleObject(m_service, kEndTimeoutMs) != WAIT_OBJECT_0)
            return ~0u;
        DWORD code = ~0u;
        GetExitCodeProcess(m_service, &code);
        CloseHandle(m_service);
        m_service = NULL;
        return code;
    }

    std::wstring m_dir, m_ini, m_log, m_exe;
    std::unique_ptr<SavedKey> m_appDefaults;  // with the spooler: Wine's choice of winspool.drv
    ProcessJob m_jobs;
    HANDLE m_service = NULL;
};

class ServiceWithoutBoxTest : public ServiceTest {
protected:
    bool WithBox() const override { return false; }
};

enum Outcome {
    kNothing,       // box.ini untouched, no box
    kTypePrinter,   // TYPE and PRINTER written, box started with the printer's title
    kTypeOnly,      // TYPE written, PRINTER kept, box titled with the kept printer
    kNotice,        // TYPE written, PRINTER kept, the new-printer notice
};

struct KeywordCase {
    const char *report;
    Outcome outcome;
};

// Every keyword of the table plus words that must match nothing.
TEST_F(ServiceTest, EveryKeywordWritesAndStartsAsItsRowSays)
{
    static const KeywordCase cases[] = {
        {"devCancel_P-devCancel", kNothing},
        {"cleanReg_P-cleanReg", kNothing},
        {"closeNewDev_P-closeNewDev", kNothing},
        {"newconnect_P-newconnect", kNotice},
        {"newdisconnect_P-newdisconnect", kNothing},
        {"connect_P-connect", kTypePrinter},
        {"usb_P-usb", kTypePrinter},
        {"addNewDev_P-addNewDev", kTypePrinter},
        {"disconnect_P-disconnect", kTypePrinter},
        {"stopByHuman_P-stopByHuman", kTypePrinter},
        {"normal_P-normal", kNothing},
        {"temper_P-temper", kTypePrinter},
        {"cutter_P-cutter", kTypePrinter},
        {"carbon_P-carbon", kTypePrinter},
        {"busy_P-busy", kTypePrinter},
        {"adapter_P-adapter", kTypePrinter},
        {"unlock_P-unlock", kTypePrinter},
        {"lockopened_P-lockopened", kTypePrinter},
        {"labelmore_P-labelmore", kTypePrinter},
        {"labelbox_P-labelbox", kTypePrinter},
        {"labelunkown_P-labelunkown", kTypePrinter},
        {"paper_P-paper", kTypePrinter},
        {"labelerr_P-labelerr", kTypePrinter},
        {"rfiderr_P-rfiderr", kTypePrinter},
        {"rfidInvalid_P-rfidInvalid", kTypePrinter},
        {"rfidUnSupport_P-rfidUnSupport", kTypePrinter},
        {"dpi_P-dpi", kTypePrinter},
        {"antifake_P-antifake", kTypeOnly},
        {"netbusy_P-netbusy", kTypeOnly},
        {"socketSnErr_P-socketSnErr", kTypeOnly},
        {"poweroff_P-poweroff", kTypeOnly},
        {"height_P-height", kTypeOnly},
        {"Normal_P-x", kNothing},
        {"TEMPER_P-x", kNothing},
        {"Exit_P-x", kNothing},
        {"exit ", kNothing},
        {"temperature_P-x", kNothing},
        {"labelnone_P-x", kNothing},
        {"_P-x", kNothing},
        {"", kNothing},
    };
    size_t starts = 0;
    for (const KeywordCase &c : cases) {
        SCOPED_TRACE(std::string("report \"") + c.report + "\"");
        std::string report = c.report;
        size_t split = report.find('_');
        std::wstring keyword = Widen(report.substr(0, split).c_str());
        std::wstring printer = split == std::string::npos ? L"" : Widen(report.substr(split + 1).c_str());
        // Each row gets its own kept printer so boxes of earlier rows do not interfere.
        // (The profile functions drop trailing blanks of a value.)
        std::wstring kept = L"Kept-" + Widen(c.report).substr(0, 4);
        SetIni(L"before", kept);

        ASSERT_TRUE(Send(report));
        switch (c.outcome) {
        case kNothing:
            EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"before");
            EXPECT_EQ(Ini(REPORT_KEY_PRINTER), kept);
            break;
        case kTypePrinter:
            EXPECT_EQ(Ini(REPORT_KEY_TYPE), keyword);
            EXPECT_EQ(Ini(REPORT_KEY_PRINTER), printer);
            EXPECT_NE(WaitForWindow(Title(printer)), (HWND)NULL);
            starts++;
            break;
        case kTypeOnly:
            EXPECT_EQ(Ini(REPORT_KEY_TYPE), keyword);
            EXPECT_EQ(Ini(REPORT_KEY_PRINTER), kept);
            EXPECT_NE(WaitForWindow(Title(kept)), (HWND)NULL);
            starts++;
            break;
        case kNotice:
            EXPECT_EQ(Ini(REPORT_KEY_TYPE), keyword);
            EXPECT_EQ(Ini(REPORT_KEY_PRINTER), kept);
            EXPECT_NE(WaitForWindow(NewPrinterTitle(GetACP())), (HWND)NULL);
            starts++;
            break;
        }
        ASSERT_TRUE(WaitForStarts(starts));
    }
    // Every box is still open but the notice, which "newdisconnect" closed; a box started by
    // mistake would be open too.
    EXPECT_TRUE(WaitForBoxProcesses(starts - 1)) << BoxProcesses() << " boxes run";
    EXPECT_EQ(LogLines().size(), starts) << "a report that starts nothing started a box";
}

TEST_F(ServiceTest, BoxOfThePrinterIsReplacedAndNormalClosesIt)
{
    ASSERT_TRUE(Send("temper_Label A"));
    HWND first = WaitForWindow(Title(L"Label A"));
    ASSERT_NE(first, (HWND)NULL);
    ASSERT_TRUE(Send("busy_Label_B"));
    HWND other = WaitForWindow(Title(L"Label_B"));
    ASSERT_NE(other, (HWND)NULL);

    // The open box of the same printer is gone before the new one starts.
    ASSERT_TRUE(Send("cutter_Label A"));
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(WaitForStarts(3));
    HWND second = WaitForWindow(Title(L"Label A"));
    EXPECT_NE(second, (HWND)NULL);
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(LogLines().back(), "start cutter|Label A");

    ASSERT_TRUE(Send("normal_Label A"));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"cutter");

    // No printer name: the title is two blanks and the version.
    ASSERT_TRUE(Send("connect"));
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"");
    EXPECT_NE(WaitForWindow(Title(L"")), (HWND)NULL);
    ASSERT_TRUE(Send("normal"));
    EXPECT_TRUE(WaitForNoWindow(Title(L""), 0));

    EXPECT_TRUE(WaitForBoxProcesses(1));  // Label_B's
    EXPECT_EQ(LogLines().size(), 4u);
}

TEST_F(ServiceTest, NewPrinterNoticeOpensOnceAndClosesOnItsKeywords)
{
    const std::wstring notice = NewPrinterTitle(GetACP());
    static const char *const closers[] = {"closeNewDev_x", "newdisconnect"};
    size_t starts = 0;
    for (const char *closer : closers) {
        SCOPED_TRACE(closer);
        ASSERT_TRUE(Send("newconnect_Label A"));
        ASSERT_TRUE(WaitForStarts(++starts));
        ASSERT_NE(WaitForWindow(notice), (HWND)NULL);

        // With the notice open a second one is neither written nor started.
        SetIni(L"marker", L"kept");
        ASSERT_TRUE(Send("newconnect"));
        EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"marker");

        ASSERT_TRUE(Send(closer));
        EXPECT_TRUE(WaitForNoWindow(notice, 0));
        EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"marker");
    }
    EXPECT_TRUE(WaitForBoxProcesses(0));
    EXPECT_EQ(LogLines().size(), starts);
}

TEST_F(ServiceTest, ExitClosesEveryBoxAndEndsAfterASecond)
{
    // Each box reads box.ini when it starts: wait for it before the next report.
    ASSERT_TRUE(Send("temper_A"));
    ASSERT_NE(WaitForWindow(Title(L"A")), (HWND)NULL);
    ASSERT_TRUE(Send("busy_B"));
    ASSERT_NE(WaitForWindow(Title(L"B")), (HWND)NULL);
    ASSERT_TRUE(Send("newconnect"));
    ASSERT_NE(WaitForWindow(NewPrinterTitle(GetACP())), (HWND)NULL);
    ThreadBox own(L"Any title at all");
    ASSERT_NE(own.Window(), (HWND)NULL);

    ASSERT_TRUE(Send("exit"));
    DWORD disconnected = GetTickCount();
    // The service is done once the windows are gone; the box's thread ends after that.
    EXPECT_EQ(FindWindowW(BOX_CLASS_NAME, NULL), (HWND)NULL);
    EXPECT_FALSE(IsWindow(own.Window()));
    EXPECT_TRUE(own.ClosedWithin(kBoxTimeoutMs));
    HANDLE service = m_service;
    ASSERT_EQ(WaitForSingleObject(service, kEndTimeoutMs), (DWORD)WAIT_OBJECT_0);
    EXPECT_GE(GetTickCount() - disconnected, 900u);
    EXPECT_EQ(WaitForServiceEnd(), 0u);

    // The mutex went with the process: a new instance starts and serves.
    StartService();
    ASSERT_TRUE(Send("paper_C"));
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"paper");
}

TEST_F(ServiceTest, SecondInstanceEndsAtOnceAndTheFirstServes)
{
    // In the job: a second instance that stays is ended with the test.
    HANDLE second = m_jobs.Start(m_exe, options.workDir);
    ASSERT_NE(second, (HANDLE)NULL);
    DWORD ended = WaitForSingleObject(second, kEndTimeoutMs);
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    ASSERT_EQ(ended, (DWORD)WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(WaitForSingleObject(m_service, 0), (DWORD)WAIT_TIMEOUT);
    ASSERT_TRUE(Send("labelerr_After second"));
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"After second");
}

// A window of the class that ignores WM_QUIT (this thread never reads its queue) holds
// a report only for a bounded time, and keeps no other box from closing on "exit".
TEST_F(ServiceTest, WindowThatIgnoresQuitDoesNotHoldTheService)
{
    HWND stuck = CreateBoxWindow(Title(L"Stuck"));
    ASSERT_NE(stuck, (HWND)NULL);
    ASSERT_TRUE(Send("normal_Stuck"));  // returns only once the service let go
    EXPECT_TRUE(IsWindow(stuck));

    ASSERT_TRUE(Send("temper_Fine"));
    ASSERT_NE(WaitForWindow(Title(L"Fine")), (HWND)NULL);
    ASSERT_TRUE(Send("exit"));
    EXPECT_TRUE(WaitForNoWindow(Title(L"Fine"), 0));
    EXPECT_EQ(WaitForServiceEnd(), 0u);
    DestroyWindow(stuck);
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    }
}

// The service gives up on a window that outlives its posting, and goes on with the windows
// behind it. When the given-up window goes while the next one is being posted to, the
// search still reaches the box behind both, on a printer's report as on "exit".
TEST_F(ServiceTest, CloseGoesOnPastAGivenUpWindowThatGoes)
{
    static const char *const reports[] = {"normal_T", "exit"};
    for (const char *report : reports) {
        SCOPED_TRACE(report);
        if (!m_service) {
            ASSERT_NO_FATAL_FAILURE(StartService());
        }
        ASSERT_TRUE(Send("temper_T"));
        HWND box = WaitForWindow(Title(L"T"));
        ASSERT_NE(box, (HWND)NULL);
        StubbornWindows stubborn(Title(L"T"));
        // From the top: the two stubborn windows, then the box.
        HWND first = FindWindowExW(NULL, NULL, BOX_CLASS_NAME, Title(L"T").c_str());
        HWND second = FindWindowExW(NULL, first, BOX_CLASS_NAME, Title(L"T").c_str());
        HWND third = FindWindowExW(NULL, second, BOX_CLASS_NAME, Title(L"T").c_str());
        ASSERT_TRUE(stubborn.Holds(first));
        ASSERT_TRUE(stubborn.Holds(second));
        ASSERT_EQ(third, box);

        DWORD start = GetTickCount();
        ASSERT_TRUE(Send(report));
        EXPECT_GE(GetTickCount() - start, 2 * kCloseGiveUpMs - 100) << "both were posted to";
        EXPECT_FALSE(IsWindow(box));
        ASSERT_NE(stubborn.Going(), (HWND)NULL);
        EXPECT_GT(stubborn.QuitsTo(stubborn.Going()), 0);
        EXPECT_GT(stubborn.QuitsTo(stubborn.Staying()), 0);
        EXPECT_FALSE(IsWindow(stubborn.Going()));
        EXPECT_TRUE(IsWindow(stubborn.Staying()));
        if (strcmp(report, "exit") == 0) {
            EXPECT_EQ(WaitForServiceEnd(), 0u);
        }
    }
}

// Two windows that ignore WM_QUIT and trade the top place whenever one is posted to: each
// is given up on in its own time from its first post, whatever order the search finds them
// in, and the box behind them closes. Until then they keep trading, so a close that never
// gives up never lets the report go.
TEST_F(ServiceTest, CloseGoesOnPastWindowsThatTradePlaces)
{
    ASSERT_TRUE(Send("temper_R"));
    HWND box = WaitForWindow(Title(L"R"));
    ASSERT_NE(box, (HWND)NULL);
    StubbornWindows trading(Title(L"R"), StubbornWindows::kTradePlaces);
    HWND first = FindWindowExW(NULL, NULL, BOX_CLASS_NAME, Title(L"R").c_str());
    HWND second = FindWindowExW(NULL, first, BOX_CLASS_NAME, Title(L"R").c_str());
    ASSERT_TRUE(trading.Holds(first));
    ASSERT_TRUE(trading.Holds(second));
    ASSERT_EQ(FindWindowExW(NULL, second, BOX_CLASS_NAME, Title(L"R").c_str()), box);

    ASSERT_TRUE(Send("normal_R")) << "the close did not end while the windows traded places";
    EXPECT_FALSE(IsWindow(box));
    EXPECT_GE(trading.Switches(), 2) << "the windows did not trade places";
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));

    // The service goes on with the next report.
    ASSERT_TRUE(Send("busy_Next"));
    EXPECT_NE(WaitForWindow(Title(L"Next")), (HWND)NULL);
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"Next");
}

// The service runs from another folder; the box still starts in the service's folder,
// where box.ini is, with no parameters and shown.
TEST_F(ServiceTest, BoxStartsInTheServiceFolderWithNoParametersShown)
{
    ASSERT_NE(options.workDir, m_dir);
    ASSERT_TRUE(Send("temper_Where"));
    ASSERT_TRUE(WaitForStarts(1));
    std::vector<std::string> launches = LogLines(m_dir + L"\\launch.log");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], "dir=" + Narrow(m_dir) + "|args=|show=" + std::to_string(SW_SHOW));
}

// A pipe of this process with one instance, held by a client, and the given default wait.
class BusyPipe {
public:
    BusyPipe(const WCHAR *name, DWORD defaultWaitMs) : m_name(name)
    {
        m_server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                                    4096, 4096, defaultWaitMs, NULL);
        m_client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    }
    ~BusyPipe()
    {
        if (m_client != INVALID_HANDLE_VALUE)
            CloseHandle(m_client);
        if (m_server != INVALID_HANDLE_VALUE)
            CloseHandle(m_server);
    }
    bool Busy() const { return m_server != INVALID_HANDLE_VALUE && m_client != INVALID_HANDLE_VALUE; }
    const WCHAR *Name() const { return m_name; }

private:
    const WCHAR *m_name;
    HANDLE m_server, m_client;
};

struct DefaultWait {
    const WCHAR *pipe;
    DWORD startTick, endTick;
    BOOL result;
    DWORD error;
};

DWORD WINAPI RunDefaultWait(LPVOID param)
{
    DefaultWait *wait = (DefaultWait *)param;
    wait->result = WaitNamedPipeW(wait->pipe, NMPWAIT_USE_DEFAULT_WAIT);
    wait->error = GetLastError();
    wait->endTick = GetTickCount();
    return 0;
}

// Runs the waits side by side and returns once all have ended.
void RunDefaultWaits(DefaultWait *waits, int count)
{
    HANDLE threads[8];
    DWORD start = GetTickCount();
    for (int i = 0; i < count; i++) {
        waits[i].startTick = start;
        threads[i] = CreateThread(NULL, 0, RunDefaultWait, &waits[i], 0, NULL);
    }
    WaitForMultipleObjects(count, threads, TRUE, INFINITE);  // each wait has its own bound
    for (int i = 0; i < count; i++)
        CloseHandle(threads[i]);
}

// One message-type instance with 4096-byte buffers out of an unlimited number, which keeps
// later clients waiting while a report is being served, by default for 3 s.
TEST_F(ServiceWithoutBoxTest, PipeIsOneMessageInstanceThatKeepsOthersWaiting)
{
    HANDLE first = OpenReportPipe(kStartTimeoutMs);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    DWORD flags = 0, outSize = 0, inSize = 0, maxInstances = 0, instances = 0;
    EXPECT_TRUE(GetNamedPipeInfo(first, &flags, &outSize, &inSize, &maxInstances));
    EXPECT_TRUE(flags & PIPE_TYPE_MESSAGE) << flags;
    EXPECT_EQ(outSize, 4096u);
    EXPECT_EQ(inSize, 4096u);
    // Wine reports an unlimited count as ~0, Windows as PIPE_UNLIMITED_INSTANCES.
    EXPECT_TRUE(maxInstances == PIPE_UNLIMITED_INSTANCES || maxInstances == ~0u) << maxInstances;
    EXPECT_TRUE(GetNamedPipeHandleState(first, NULL, &instances, NULL, NULL, NULL, 0));
    EXPECT_EQ(instances, 1u);

    // The service now waits for the first client's report: the pipe is busy.
    HANDLE second = CreateFileW(REPORT_PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL,
                                OPEN_EXISTING, 0, NULL);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PIPE_BUSY);
    if (second != INVALID_HANDLE_VALUE)
        CloseHandle(second);

    // A default wait on it gives up after 3 s: after one of 2 s and before one of 4 s that
    // wait alongside.
    BusyPipe shorter(L"\\\\.\\pipe\\WatchpostTestWait2000", 2000);
    BusyPipe longer(L"\\\\.\\pipe\\WatchpostTestWait4000", 4000);
    ASSERT_TRUE(shorter.Busy());
    ASSERT_TRUE(longer.Busy());
    DefaultWait waits[] = {
        {shorter.Name(), 0, 0, TRUE, 0},
        {REPORT_PIPE_NAME, 0, 0, TRUE, 0},
        {longer.Name(), 0, 0, TRUE, 0},
    };
    RunDefaultWaits(waits, 3);
    for (const DefaultWait &wait : waits) {
        EXPECT_FALSE(wait.result) << Narrow(wait.pipe);
        EXPECT_EQ(wait.error, (DWORD)ERROR_SEM_TIMEOUT) << Narrow(wait.pipe);
    }
    DWORD waited = waits[1].endTick - waits[1].startTick;
    EXPECT_GE(waited, 2900u);
    EXPECT_LT(waits[0].endTick - waits[0].startTick, waited);
    EXPECT_LT(waited, waits[2].endTick - waits[2].startTick);

    // The first client's report is still taken, then the next client's.
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(first, "dpi_first", 9, &written, NULL));
    EXPECT_TRUE(WaitForDisconnectWithin(first, kServeTimeoutMs));
    CloseHandle(first);
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"first");
    ASSERT_TRUE(Send("dpi_next"));
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"next");
}

struct BadInputCase {
    const char *name;
    std::vector<std::string> messages;  // on one connection; empty: connect and close
    const WCHAR *type;                  // expected afterwards; NULL: untouched
    std::wstring printer;
};

TEST_F(ServiceWithoutBoxTest, BadInputIsDroppedAndTheServiceGoesOn)
{
    const std::string p99(99, 'p'), k100(100, 'k');
    const BadInputCase cases[] = {
        {"257 bytes", {"temper_" + std::string(250, 'p')}, NULL, L""},
        {"4000 bytes", {"temper_" + std::string(3993, 'p')}, NULL, L""},
        {"256 bytes, too long a name", {"temper_" + std::string(249, 'p')}, NULL, L""},
        {"NUL inside", {std::string("busy\0_printer", 13)}, L"busy", L""},
        {"NUL in the name", {std::string("busy_pri\0nter", 13)}, L"busy", L"pri"},
        {"leading underscore", {"_temper"}, NULL, L""},
        {"empty message", {""}, NULL, L""},
        {"100-byte keyword", {k100 + "_p"}, NULL, L""},
        {"100-byte printer", {"temper_" + p99 + "p"}, NULL, L""},
        {"99-byte printer", {"temper_" + p99}, L"temper", Widen(p99.c_str())},
        {"underscores and blanks", {"paper_My _Printer 2_x"}, L"paper", L"My _Printer 2_x"},
        {"connect and close", {}, NULL, L""},
        {"second message", {"temper_first", "busy_second"}, L"temper", L"first"},
    };
    for (const BadInputCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetIni(L"before", L"kept");
        if (c.messages.empty()) {
            HANDLE pipe = OpenReportPipe(10000);
            ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
            CloseHandle(pipe);
        } else {
            ASSERT_TRUE(SendMessages(c.messages));
        }
        // The next client is served.
        ASSERT_TRUE(Send("normal_probe"));
        EXPECT_EQ(Ini(REPORT_KEY_TYPE), c.type ? c.type : L"before");
        EXPECT_EQ(Ini(REPORT_KEY_PRINTER), c.type ? c.printer : L"kept");
        ASSERT_TRUE(Send("dpi_after"));
        EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"after");
    }
    EXPECT_EQ(WaitForSingleObject(m_service, 0), (DWORD)WAIT_TIMEOUT);
}

bool KeyExists(const std::wstring &path) { return KeyExists(HKEY_LOCAL_MACHINE, path); }

bool MakeKey(const std::wstring &path)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return false;
    RegSetValueExW(key, L"Name", 0, REG_SZ, (const BYTE *)L"x", 4);
    RegCloseKey(key);
    return true;
}

struct PrinterKeyCase {
    std::wstring name;
    bool deleted;
};

// A printer key that the registry will not delete: a link to a key that does not exist,
// which cannot be opened to be deleted. The test removes it as a link.
class UndeletableKey {
public:
    explicit UndeletableKey(const std::wstring &path) : m_path(path)
    {
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL,
                            REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL,
                            &key, NULL) != ERROR_SUCCESS)
            return;
        const WCHAR target[] = L"\\Registry\\Machine\\Software\\WatchpostTestNowhere";
        RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, (const BYTE *)target,
                       sizeof target - sizeof(WCHAR));
        RegCloseKey(key);
    }
    ~UndeletableKey() { Remove(); }

    bool Exists() const
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    void Remove()
    {
        typedef LONG(WINAPI * NtDeleteKeyFn)(HANDLE);
        NtDeleteKeyFn deleteKey =
            (NtDeleteKeyFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
        HKEY key;
        if (!deleteKey || RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), REG_OPTION_OPEN_LINK,
                                        DELETE | KEY_READ, &key) != ERROR_SUCCESS)
            return;
        deleteKey(key);
        RegCloseKey(key);
    }

private:
    std::wstring m_path;
};

std::wstring FirstSubkey(const WCHAR *path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    WCHAR name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, 0, name, &cch, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
        name[0] = L'\0';
    RegCloseKey(key);
    return name;
}

// Comma-named printer keys go with their subtrees; the rest, and a name too long for the
// 260-unit path, stay. One that the registry refuses to delete, listed first, keeps none of
// the others from going. The report's printer name plays no part.
TEST_F(ServiceWithoutBoxTest, CleanRegDeletesCommaNamedPrinterKeys)
{
    const PrinterKeyCase cases[] = {
        {L"LabelPlain", false},
        {L",Start", true},
        {L"Mid,dle", true},
        {L"End,", true},
        {L"Label,Comma", true},
        {L"Two,,Commas,", true},
        {std::wstring(198, L'n') + L",", true},   // path fills 260 units exactly
        {std::wstring(199, L'n') + L",", false},  // does not fit: left in place
        {std::wstring(200, L'p'), false},
        {L"\x6807\x7b7e,\x6253\x5370", true},
    };
    SavedKey snapshot(kPrintersKey);
    ASSERT_TRUE(snapshot.Saved()) << snapshot.Failure();
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, PRINTERS_KEY);
    for (const PrinterKeyCase &c : cases) {
        ASSERT_TRUE(MakeKey(std::wstring(PRINTERS_KEY) + L"\\" + c.name)) << Narrow(c.name);
    }
    ASSERT_TRUE(MakeKey(std::wstring(PRINTERS_KEY) + L"\\Label,Comma\\DsSpooler\\Deeper"));
    UndeletableKey refused(std::wstring(PRINTERS_KEY) + L"\\!Refused,Link");
    ASSERT_TRUE(refused.Exists());
    ASSERT_EQ(FirstSubkey(PRINTERS_KEY), L"!Refused,Link");
    HoldToBeKilled(kPrintersKey);
    SetIni(L"before", L"kept");

    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(Send("cleanReg_LabelPlain"));
        EXPECT_TRUE(refused.Exists()) << "round " << round;
        for (const PrinterKeyCase &c : cases) {
            EXPECT_EQ(KeyExists(std::wstring(PRINTERS_KEY) + L"\\" + c.name), !c.deleted)
                << "round " << round << ": " << Narrow(c.name);
        }
    }
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"before");

    // No printers key at all: nothing to do, the service goes on.
    refused.Remove();
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, PRINTERS_KEY);
    ASSERT_FALSE(KeyExists(PRINTERS_KEY));
    ASSERT_TRUE(Send("cleanReg"));
    ASSERT_TRUE(Send("busy_next"));
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"busy");
}

// The spooler calls, recorded by the stand-in winspool.drv beside the service.
class ServiceWithSpoolerTest : public ServiceTest {
protected:
    bool WithBox() const override { return false; }
    bool WithSpooler() const override { return true; }
};

struct SpoolCase {
    const char *report;
    std::vector<std::string> calls;
};

TEST_F(ServiceWithSpoolerTest, PurgeAndQueuedSpoolingCallTheSpooler)
{
    const std::string open = "access=0xf000c";
    const SpoolCase cases[] = {
        {"devCancel_LabelPlain",
         {"open LabelPlain " + open, "set level=0 command=3 data=null", "close"}},
        {"devCancel", {"open  " + open}},
        {"devCancel_Missing", {"open Missing " + open}},
        {"addNewDev_Direct_1",
         {"open Direct_1 " + open, "get level=5 size=256",
          "set level=5 command=0 attributes=0x41 name=Direct_1 timeouts=15000,45000", "close"}},
        {"addNewDev_Queued",
         {"open Queued " + open, "get level=5 size=256",
          "set level=5 command=0 attributes=0x41 name=Queued timeouts=15000,45000", "close"}},
        {"addNewDev_BigPrinter", {"open BigPrinter " + open, "get level=5 size=256", "close"}},
        {"addNewDev_Missing", {"open Missing " + open}},
    };
    const std::wstring spoolLog = m_dir + L"\\spool.log";
    size_t seen = 0;
    for (const SpoolCase &c : cases) {
        SCOPED_TRACE(c.report);
        ASSERT_TRUE(Send(c.report));
        // The switch runs on the worker: wait for its calls.
        WaitForLines(spoolLog, seen + c.calls.size());
        std::vector<std::string> lines = LogLines(spoolLog);
        // A late extra call shows up in the next row's calls, or in the count after "exit".
        std::vector<std::string> got(lines.begin() + std::min(seen, lines.size()), lines.end());
        EXPECT_EQ(got, c.calls);
        seen = lines.size();
    }
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"addNewDev");
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"Missing");

    // "exit" wakes the worker only to end it.
    ASSERT_TRUE(Send("exit"));
    ASSERT_EQ(WaitForServiceEnd(), 0u);
    EXPECT_EQ(LogLines(spoolLog).size(), seen);
}

// Lets the service's opens of "Block..." printers return: when set, or when the test ends.
class SpoolRelease {
public:
    SpoolRelease() { m_event = CreateEventW(NULL, TRUE, FALSE, SPOOL_RELEASE_EVENT); }
    ~SpoolRelease()
    {
        Release();
        CloseHandle(m_event);
    }
    void Release() { SetEvent(m_event); }

private:
    HANDLE m_event;
};

std::vector<std::string> SwitchCalls(const std::string &printer)
{
    return {"open " + printer + " access=0xf000c", "get level=5 size=256",
            "set level=5 command=0 attributes=0x41 name=" + printer + " timeouts=15000,45000",
            "close"};
}

// The worker's timing, with the worker held in its open of the printer "Block".
class SpoolWorkerTest : public ServiceWithSpoolerTest {
protected:
    std::vector<std::string> SpoolCalls() { return LogLines(m_dir + L"\\spool.log"); }

    bool WaitForSpoolCalls(size_t count) { return WaitForLines(m_dir + L"\\spool.log", count); }

    void HoldWorker()
    {
        ASSERT_TRUE(Send("addNewDev_Block"));
        ASSERT_TRUE(WaitForSpoolCalls(1));
        ASSERT_EQ(SpoolCalls()[0], "open Block access=0xf000c");
    }

    SpoolRelease m_release;
};

// The wake-ups do not count: of two printers handed over while the worker is busy, only
// the later one is switched.
TEST_F(SpoolWorkerTest, TwoNewPrintersWhileTheWorkerIsBusySwitchOnlyTheSecond)
{
    ASSERT_NO_FATAL_FAILURE(HoldWorker());
    ASSERT_TRUE(Send("addNewDev_First"));
    ASSERT_TRUE(Send("addNewDev_Second"));
    m_release.Release();
    std::vector<std::string> expected = SwitchCalls("Block"), second = SwitchCalls("Second");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(WaitForSpoolCalls(expected.size()));
    ASSERT_TRUE(Send("exit"));
    ASSERT_EQ(WaitForServiceEnd(), 0u);
    EXPECT_EQ(SpoolCalls(), expected);
}

// "exit" right behind "addNewDev", before the worker took it: that printer is not switched.
TEST_F(SpoolWorkerTest, ExitRightAfterANewPrinterSwitchesNoMore)
{
    ASSERT_NO_FATAL_FAILURE(HoldWorker());
    ASSERT_TRUE(Send("addNewDev_Late"));
    ASSERT_TRUE(Send("exit"));
    m_release.Release();
    ASSERT_EQ(WaitForServiceEnd(), 0u);
    for (const std::string &call : SpoolCalls())
        EXPECT_EQ(call.find("Late"), std::string::npos) << call;
}

// A switch that never ends does not keep the service from ending on "exit".
TEST_F(SpoolWorkerTest, ExitWhileASwitchIsRunningStillEnds)
{
    ASSERT_NO_FATAL_FAILURE(HoldWorker());
    DWORD start = GetTickCount();
    ASSERT_TRUE(Send("exit"));
    EXPECT_EQ(WaitForServiceEnd(), 0u);
    EXPECT_GE(GetTickCount() - start, 900u);
    EXPECT_EQ(SpoolCalls(), std::vector<std::string>{"open Block access=0xf000c"});
}

// Run once with LC_ALL=en_US.UTF-8 (1252) and once with zh_CN.UTF-8 (936).
TEST_F(ServiceTest, NewPrinterTitleFollowsTheCodePage)
{
    if (options.expectAcp) {
        ASSERT_EQ(GetACP(), options.expectAcp);
    }
    const bool chinese = GetACP() == 936;
    ThreadBox zh(NEW_PRINTER_TITLE_ZH);
    ThreadBox en(NEW_PRINTER_TITLE_EN);
    ASSERT_TRUE(Send("closeNewDev"));
    ThreadBox &closed = chinese ? zh : en;
    ThreadBox &kept = chinese ? en : zh;
    EXPECT_TRUE(closed.ClosedWithin(kBoxTimeoutMs));
    EXPECT_TRUE(kept.OpenAfterPostedMessages());
}

TEST_F(ServiceTest, ChinesePrinterNameArrivesWhole)
{
    if (GetACP() != 936) {
        GTEST_SKIP() << "needs code page 936";
    }
    const std::wstring name = L"\x6807\x7b7e\x6253\x5370\x673a";  // 标签打印机
    char gbk[64];
    int cb = WideCharToMultiByte(936, 0, name.c_str(), -1, gbk, sizeof gbk, NULL, NULL);
    ASSERT_EQ(cb, 11);
    // A UTF-16 file stays UTF-16, so the name reads back exactly.
    HANDLE file = CreateFileW(m_ini.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const WCHAR header[] = L"\xfeff[REPORT]\r\n";
    DWORD written;
    WriteFile(file, header, sizeof header - sizeof(WCHAR), &written, NULL);
    CloseHandle(file);

    ASSERT_TRUE(Send(std::string("temper_") + gbk));
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), name);
    EXPECT_NE(WaitForWindow(Title(name)), (HWND)NULL);
    ASSERT_TRUE(Send(std::string("normal_") + gbk));
    EXPECT_TRUE(WaitForNoWindow(Title(name), 0));
}

// A handle closed on every path.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool MakeProbe(const PrefixKey &key)
{
    HKEY probe;
    if (RegCreateKeyExW(key.root, (std::wstring(key.path) + L"\\" + key.probeSubkey).c_str(), 0,
                        NULL, 0, KEY_ALL_ACCESS, NULL, &probe, NULL) != ERROR_SUCCESS)
        return false;
    LONG set = RegSetValueExW(probe, key.probeName, 0, REG_SZ, (const BYTE *)key.probeData,
                              (lstrlenW(key.probeData) + 1) * sizeof(WCHAR));
    RegCloseKey(probe);
    return set == ERROR_SUCCESS;
}

// The arguments that run the given tests of this program again.
std::wstring RunArgs(const char *tests)
{
    return L"\"--watchpost=" + options.watchpostExe + L"\" \"--notibell=" + options.notibellExe +
           L"\" \"--winspool=" + options.winspoolDll + L"\" \"--workdir=" + options.workDir +
           L"\" --gtest_filter=" + Widen(tests);
}

struct KilledRunCase {
    const char *name;
    const PrefixKey &key;
    bool existed;          // the key is there before, with the probe value
    const char *tests;     // the run held and killed once it changed the key
    bool nextPutsBack;     // the next run: --put-back=ID alone, or the same tests again
};

// A run killed with the prefix's keys changed: the next run, whether the same tests or the
// put-back alone, finds what the killed run left, puts it back and leaves the key as it was
// before the killed run.
TEST(KilledRun, NextRunLeavesThePrefixKeysAsTheyWereBefore)
{
    const char *cleanReg = "ServiceWithoutBoxTest.CleanRegDeletesCommaNamedPrinterKeys";
    const char *spooler = "ServiceWithSpoolerTest.PurgeAndQueuedSpoolingCallTheSpooler";
    const KilledRunCase cases[] = {
        {"printers key there, then the same test", kPrintersKey, true, cleanReg, false},
        {"no printers key, then put back alone", kPrintersKey, false, cleanReg, true},
        {"DllOverrides there, then the same test", kAppDefaultsKey, true, spooler, false},
        {"no DllOverrides, then put back alone", kAppDefaultsKey, false, spooler, true},
    };
    const DWORD kRunTimeoutMs = 600000;
    WCHAR self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(NULL, self, MAX_PATH), 0u);
    CreateDirectoryW(options.workDir.c_str(), NULL);
    std::string failure;
    ASSERT_TRUE(PutBackPrefixKeys(std::string(), &failure)) << failure;
    int row = 0;
    for (const KilledRunCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring log = options.workDir + L"\\killed_run." + std::to_wstring(++row) + L".log";
        SavedKey around(AroundKilledRun(c.key));
        ASSERT_TRUE(around.Saved()) << around.Failure();
        ASSERT_TRUE(DeleteKeyTree(c.key.root, c.key.path, &failure)) << failure;
        if (c.existed) {
            ASSERT_TRUE(MakeProbe(c.key));
        }
        std::string before, now;
        ASSERT_TRUE(KeyText(c.key, &before, &failure)) << failure;

        ProcessJob jobs;
        OwnedHandle held(CreateEventW(NULL, TRUE, FALSE, kHeldEvent));
        ASSERT_NE(held.Get(), (HANDLE)NULL);
        OwnedHandle killed(jobs.Start(self, options.workDir,
                                      RunArgs(c.tests) + L" --hold-at=" + Widen(c.key.id), log));
        ASSERT_NE(killed.Get(), (HANDLE)NULL);
        HANDLE heldOrEnded[] = {held.Get(), killed.Get()};
        ASSERT_EQ(WaitForMultipleObjects(2, heldOrEnded, FALSE, kRunTimeoutMs), WAIT_OBJECT_0)
            << "the run did not reach its hold";
        jobs.EndAll();
        ASSERT_TRUE(KeyText(c.key, &now, &failure)) << failure;
        ASSERT_NE(now, before) << "the killed run left the key unchanged";

        OwnedHandle next(jobs.Start(self, options.workDir,
                                    c.nextPutsBack ? L"--put-back=" + Widen(c.key.id)
                                                   : RunArgs(c.tests),
                                    log));
        ASSERT_NE(next.Get(), (HANDLE)NULL);
        ASSERT_EQ(WaitForSingleObject(next.Get(), kRunTimeoutMs), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(next.Get(), &code);
        EXPECT_EQ(code, 0u) << "the next run failed; its output is in " << Narrow(log);
        EXPECT_TRUE(KeyText(c.key, &now, &failure)) << failure;
        EXPECT_EQ(now, before);
        EXPECT_FALSE(KeyExists(c.key.root, c.key.backup)) << "a copy still waits";
    }
}

// The exit code of --put-back; what was not put back goes to stderr.
int PutBack(const std::string &id)
{
    std::string failure;
    if (PutBackPrefixKeys(id, &failure))
        return 0;
    fprintf(stderr, "not put back: %s\n", failure.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Wine starts its desktop process for the first window of the session: let that be
    // ours, so it is not started inside a test's job.
    GetDesktopWindow();
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.rfind("--watchpost=", 0) == 0)
            options.watchpostExe = WinPath(arg.c_str() + 12);
        else if (arg.rfind("--notibell=", 0) == 0)
            options.notibellExe = WinPath(arg.c_str() + 11);
        else if (arg.rfind("--winspool=", 0) == 0)
            options.winspoolDll = WinPath(arg.c_str() + 11);
        else if (arg.rfind("--workdir=", 0) == 0)
            options.workDir = WinPath(arg.c_str() + 10);
        else if (arg.rfind("--expect-acp=", 0) == 0)
            options.expectAcp = (UINT)atoi(arg.c_str() + 13);
        else if (arg.rfind("--hold-at=", 0) == 0)
            options.holdAt = arg.substr(10);
        else if (arg == "--put-back" || arg.rfind("--put-back=", 0) == 0)
            return PutBack(arg.size() > 11 ? arg.substr(11) : std::string());
    }
    if (options.watchpostExe.empty() || options.notibellExe.empty() ||
        options.winspoolDll.empty() || options.workDir.empty()) {
        fprintf(stderr, "usage: watchpost_e2e --watchpost=EXE --notibell=EXE --winspool=DLL "
                        "--workdir=DIR\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
