// End-to-end tests of Watchpost under Wine: the real service in a fresh folder per test,
// reports through the real pipe, box.ini read back, boxes played by the stand-in
// Notibell.exe (which logs its starts) or by windows of this process.
//
//   watchpost_e2e --watchpost=EXE --notibell=EXE --workdir=DIR [--expect-acp=N] [gtest flags]
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <algorithm>
#include <vector>

#include "report.h"
#include "report_pipe.h"

namespace {

std::wstring g_watchpostExe, g_notibellExe, g_winspoolDll, g_workDir;
UINT g_expectAcp = 0;

const DWORD kStartTimeoutMs = 10000;
const DWORD kBoxTimeoutMs = 8000;
const DWORD kSettleMs = 800;  // how long a box that should not start gets to show up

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

// Sends each message on one connection and waits for the service to disconnect.
bool SendMessages(const std::vector<std::string> &messages, DWORD timeoutMs = 10000)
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
    WaitForDisconnect(pipe);
    CloseHandle(pipe);
    return ok;
}

bool Send(const std::string &message) { return SendMessages({message}); }

HANDLE StartProcess(const std::wstring &exe, const std::wstring &dir)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, NULL);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi;
    std::wstring cmd = L"\"" + exe + L"\"";
    std::vector<WCHAR> cmdLine(cmd.begin(), cmd.end());
    cmdLine.push_back(0);
    BOOL ok = CreateProcessW(exe.c_str(), cmdLine.data(), NULL, NULL, TRUE, 0, NULL, dir.c_str(),
                             &si, &pi);
    CloseHandle(nul);
    if (!ok)
        return NULL;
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
        m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
        WaitForSingleObject(m_ready, 5000);
    }
    ~ThreadBox()
    {
        if (WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) {
            PostMessageW(m_hwnd, WM_QUIT, 0, 0);
            WaitForSingleObject(m_thread, 5000);
        }
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    bool ClosedWithin(DWORD ms) { return WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(LPVOID param)
    {
        ThreadBox *self = (ThreadBox *)param;
        self->m_hwnd = CreateBoxWindow(self->m_title);
        SetEvent(self->m_ready);
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(self->m_hwnd);
        return 0;
    }
    std::wstring m_title;
    HWND m_hwnd = NULL;
    HANDLE m_ready, m_thread;
};

// One service in a fresh folder of its own, with or without the stand-in box.
class ServiceTest : public ::testing::Test {
protected:
    virtual bool WithBox() const { return true; }
    virtual bool WithSpooler() const { return false; }

    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = g_workDir + L"\\" + Widen(info->test_suite_name()) + L"." + Widen(info->name());
        DeleteTree(m_dir);
        CreateDirectoryW(g_workDir.c_str(), NULL);
        ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), NULL)) << Narrow(m_dir);
        m_ini = m_dir + L"\\box.ini";
        m_log = m_dir + L"\\notibell.log";
        m_exe = m_dir + L"\\Watchpost.exe";
        ASSERT_TRUE(CopyFileW(g_watchpostExe.c_str(), m_exe.c_str(), FALSE)) << Narrow(g_watchpostExe);
        if (WithBox()) {
            ASSERT_TRUE(CopyFileW(g_notibellExe.c_str(), (m_dir + L"\\Notibell.exe").c_str(), FALSE))
                << Narrow(g_notibellExe);
        }
        if (WithSpooler()) {
            ASSERT_TRUE(CopyFileW(g_winspoolDll.c_str(), (m_dir + L"\\winspool.drv").c_str(), FALSE))
                << Narrow(g_winspoolDll);
            // Wine loads the stand-in only when told to prefer a native winspool.drv.
            HKEY key;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                                      L"Software\\Wine\\AppDefaults\\Watchpost.exe\\DllOverrides",
                                      0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                      ERROR_SUCCESS);
            RegSetValueExW(key, L"winspool.drv", 0, REG_SZ, (const BYTE *)L"native",
                           sizeof L"native");
            RegCloseKey(key);
        }
        ASSERT_FALSE(PipeExists()) << "a service is already running";
        StartService();

    }

    void TearDown() override
    {
        if (WithSpooler())
            SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Watchpost.exe");
        if (m_service) {
            if (WaitForSingleObject(m_service, 0) == WAIT_TIMEOUT) {
                SendMessages({"exit"}, 3000);
                if (WaitForSingleObject(m_service, 5000) != WAIT_OBJECT_0)
                    TerminateProcess(m_service, 1);
            }
            CloseHandle(m_service);
            m_service = NULL;
        }
        // Whatever box is left (the service was stopped hard) goes too.
        HWND hwnd;
        for (int i = 0; i < 200 && (hwnd = FindWindowW(BOX_CLASS_NAME, NULL)); i++) {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == GetCurrentProcessId())
                DestroyWindow(hwnd);
            else
                PostMessageW(hwnd, WM_QUIT, 0, 0);
            Sleep(20);
        }
    }

    void StartService()
    {
        m_service = StartProcess(m_exe, m_dir);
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

    // Waits for the box started count to reach count.
    bool WaitForStarts(size_t count)
    {
        DWORD start = GetTickCount();
        while (LogLines().size() < count) {
            if (GetTickCount() - start >= kBoxTimeoutMs)
                return false;
            Sleep(20);
        }
        return true;
    }

    std::wstring m_dir, m_ini, m_log, m_exe;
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
    Sleep(kSettleMs);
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

    Sleep(kSettleMs);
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
    Sleep(kSettleMs);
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

    ASSERT_TRUE(Send("exit"));
    DWORD disconnected = GetTickCount();
    EXPECT_EQ(FindWindowW(BOX_CLASS_NAME, NULL), (HWND)NULL);
    EXPECT_TRUE(own.ClosedWithin(0));
    ASSERT_EQ(WaitForSingleObject(m_service, 5000), (DWORD)WAIT_OBJECT_0);
    DWORD elapsed = GetTickCount() - disconnected;
    EXPECT_GE(elapsed, 900u);
    EXPECT_LT(elapsed, 3000u);
    DWORD code = 1;
    GetExitCodeProcess(m_service, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(m_service);
    m_service = NULL;

    // The mutex went with the process: a new instance starts and serves.
    StartService();
    ASSERT_TRUE(Send("paper_C"));
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"paper");
}

TEST_F(ServiceTest, SecondInstanceEndsAtOnceAndTheFirstServes)
{
    HANDLE second = StartProcess(m_exe, m_dir);
    ASSERT_NE(second, (HANDLE)NULL);
    ASSERT_EQ(WaitForSingleObject(second, 5000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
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
    DWORD start = GetTickCount();
    ASSERT_TRUE(Send("normal_Stuck"));
    EXPECT_LT(GetTickCount() - start, 8000u);
    EXPECT_TRUE(IsWindow(stuck));

    ASSERT_TRUE(Send("temper_Fine"));
    ASSERT_NE(WaitForWindow(Title(L"Fine")), (HWND)NULL);
    ASSERT_TRUE(Send("exit"));
    EXPECT_TRUE(WaitForNoWindow(Title(L"Fine"), 0));
    EXPECT_EQ(WaitForSingleObject(m_service, 8000), (DWORD)WAIT_OBJECT_0);
    DestroyWindow(stuck);
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
    }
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

#define PRINTERS_KEY L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"

bool KeyExists(const std::wstring &path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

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

// Comma-named printer keys go with their subtrees; the rest, and a name too long for the
// 260-unit path, stay. The report's printer name plays no part.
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
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, PRINTERS_KEY);
    for (const PrinterKeyCase &c : cases) {
        ASSERT_TRUE(MakeKey(std::wstring(PRINTERS_KEY) + L"\\" + c.name)) << Narrow(c.name);
    }
    ASSERT_TRUE(MakeKey(std::wstring(PRINTERS_KEY) + L"\\Label,Comma\\DsSpooler\\Deeper"));
    SetIni(L"before", L"kept");

    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(Send("cleanReg_LabelPlain"));
        for (const PrinterKeyCase &c : cases) {
            EXPECT_EQ(KeyExists(std::wstring(PRINTERS_KEY) + L"\\" + c.name), !c.deleted)
                << "round " << round << ": " << Narrow(c.name);
        }
    }
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"before");

    // No printers key at all: nothing to do, the service goes on.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, PRINTERS_KEY);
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
        std::vector<std::string> lines;
        DWORD start = GetTickCount();
        while ((lines = LogLines(spoolLog)).size() < seen + c.calls.size() &&
               GetTickCount() - start < kBoxTimeoutMs)
            Sleep(20);
        Sleep(100);
        lines = LogLines(spoolLog);
        std::vector<std::string> got(lines.begin() + std::min(seen, lines.size()), lines.end());
        EXPECT_EQ(got, c.calls);
        seen = lines.size();
    }
    EXPECT_EQ(Ini(REPORT_KEY_TYPE), L"addNewDev");
    EXPECT_EQ(Ini(REPORT_KEY_PRINTER), L"Missing");

    // "exit" wakes the worker only to end it.
    ASSERT_TRUE(Send("exit"));
    ASSERT_EQ(WaitForSingleObject(m_service, 5000), (DWORD)WAIT_OBJECT_0);
    EXPECT_EQ(LogLines(spoolLog).size(), seen);
}

// Run once with LC_ALL=en_US.UTF-8 (1252) and once with zh_CN.UTF-8 (936).
TEST_F(ServiceTest, NewPrinterTitleFollowsTheCodePage)
{
    if (g_expectAcp) {
        ASSERT_EQ(GetACP(), g_expectAcp);
    }
    const bool chinese = GetACP() == 936;
    ThreadBox zh(NEW_PRINTER_TITLE_ZH);
    ThreadBox en(NEW_PRINTER_TITLE_EN);
    ASSERT_TRUE(Send("closeNewDev"));
    EXPECT_EQ(zh.ClosedWithin(chinese ? 2000 : kSettleMs), chinese);
    EXPECT_EQ(en.ClosedWithin(chinese ? kSettleMs : 2000), !chinese);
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

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.rfind("--watchpost=", 0) == 0)
            g_watchpostExe = WinPath(arg.c_str() + 12);
        else if (arg.rfind("--notibell=", 0) == 0)
            g_notibellExe = WinPath(arg.c_str() + 11);
        else if (arg.rfind("--winspool=", 0) == 0)
            g_winspoolDll = WinPath(arg.c_str() + 11);
        else if (arg.rfind("--workdir=", 0) == 0)
            g_workDir = WinPath(arg.c_str() + 10);
        else if (arg.rfind("--expect-acp=", 0) == 0)
            g_expectAcp = (UINT)atoi(arg.c_str() + 13);
    }
    if (g_watchpostExe.empty() || g_notibellExe.empty() || g_winspoolDll.empty() ||
        g_workDir.empty()) {
        fprintf(stderr, "usage: watchpost_e2e --watchpost=EXE --notibell=EXE --workdir=DIR\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
