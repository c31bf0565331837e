// Drives the real Tagwell.exe as a user would: finds its dialog by caption, fills the
// fields, clicks, and reads what it shows. Whole job names are checked in CUPS by
// tagwell_jobs.sh from the list this program writes (TAGWELL_EXPECT_JOBS).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "bmp_capture.h"
#include "child_job.h"
#include "convert.h"
#include "spooler_names.h"
#include "window_wait.h"

namespace {

// Every wait of this driver is for a condition; this bounds it on a slow, loaded machine
// (32-bit Wine under emulation starts a process in seconds).
const int kWaitMs = 60000;

// CollectBox compares captions with wcscmp, so these must match the application's text exactly.
const wchar_t kCaption[] = L"RFID打印演示程序";
const wchar_t kErrorCaption[] = L"错误报告";
// The summary field shows this text until the first print; NewSummary and the fresh-dialog test
// compare against it.
const wchar_t kInstructions[] =
    L"请选择打印机，然后选择RFID存储区域和编码方式，并填写存储内容，点击打印后，程序将按“文档名称_vmRFID_XXXX”的格式为打印机创建打印任务";

std::wstring Env(const wchar_t *name)
{
    const wchar_t *v = _wgetenv(name);
    return v ? v : L"";
}

// A Unix path as Wine's Z: drive sees it.
std::wstring DosPath(std::wstring path)
{
    // Slashes become backslashes, and a path that then starts with a backslash gets the Z: prefix.
    // For example, /tmp/jobs.txt becomes Z:\tmp\jobs.txt, while a relative path only has its
    // separators changed.
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
    return path.compare(0, 1, L"\\") == 0 ? L"Z:" + path : path;
}

// Notes a job that CUPS must have received, on the plain queue unless another is given.
void ExpectJob(const std::wstring &name, const std::wstring &queue = Env(L"BENCH_QUEUE_PLAIN"))
{
    // Without TAGWELL_EXPECT_JOBS nothing is written, and the tests still run.
    std::wstring file = Env(L"TAGWELL_EXPECT_JOBS");
    if (file.empty())
        return;
    // Opened for appending on every call, so lines from all tests build up in order. A file that
    // cannot be opened is skipped without error.
    FILE *f = _wfopen(DosPath(file).c_str(), L"ab");
    if (!f)
        return;
    // Each line is the queue, a tab and the job name, in UTF-8. Callers pass "*" as the name when
    // the whole name is not expected to reach CUPS.
    std::string line = static_cast<LPCSTR>(CW2A((queue + L"\t" + name).c_str(), CP_UTF8));
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

std::wstring Summary(const wchar_t *bank, const wchar_t *mode, const std::wstring &name)
{
    // Rebuilds the text of field 1006, with \r\n line breaks and the bank code, mode code and job
    // name filled in.
    return std::wstring(L"存储区域：") + bank + L" （01：EPC存储区域， 03：USER存储区域）\r\n编码方式：" + mode +
           L" （1：单字节存储方式， 2：双字节存储方式）\r\n打印任务：" + name;
}

// Search filter and result: the process id and caption to match, and the matching windows in
// enumeration order.
struct FoundBox
{
    DWORD pid;
    const wchar_t *caption;
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND h, LPARAM lp)
{
    FoundBox *f = reinterpret_cast<FoundBox *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[32], title[64];
    GetClassNameW(h, cls, 32);
    GetWindowTextW(h, title, 64);
    // A window counts only if it belongs to the launched process, is visible, has the dialog class
    // and has exactly the wanted caption.
    if (pid == f->pid && IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0 && wcscmp(title, f->caption) == 0)
        f->boxes.push_back(h);
    return TRUE;
}

BOOL CALLBACK CollectMenu(HWND h, LPARAM lp)
{
    FoundBox *f = reinterpret_cast<FoundBox *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[32];
    GetClassNameW(h, cls, 32);
    // Class #32768 is the popup menu class; the caption field is not used by this callback.
    if (pid == f->pid && IsWindowVisible(h) && wcscmp(cls, L"#32768") == 0)
        f->boxes.push_back(h);
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND h, LPARAM lp)
{
    std::vector<std::wstring> *texts = reinterpret_cast<std::vector<std::wstring> *>(lp);
    // Takes the text of every descendant, not only static controls, because EnumChildWindows walks
    // all levels.
    texts->push_back(WindowText(h));
    return TRUE;
}

std::vector<std::wstring> ChildTexts(HWND h)
{
    std::vector<std::wstring> texts;
    EnumChildWindows(h, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool Contains(const std::vector<std::wstring> &v, const std::wstring &s)
{
    for (const std::wstring &e : v)
        if (e == s)
            return true;
    return false;
}

// One run of Tagwell.exe, ended with the test whatever happens.
class Tagwell
{
public:
    Tagwell()
    {
        std::wstring exe = DosPath(Env(L"TAGWELL_EXE"));
        // The path is quoted on the command line so that a path with blanks stays one argument. If
        // the start fails, dlg stays null and m_pi stays zeroed.
        if (!m_job.Start(exe, L"\"" + exe + L"\"", &m_pi))
            return;
        // Waits for the main dialog by caption among the child's windows; dlg stays null if it
        // does not show within kWaitMs.
        WaitFor([this] { return (dlg = Find(kCaption)) != nullptr; }, kWaitMs);
    }
    ~Tagwell()
    {
        // A zero process handle means the start failed, so there is nothing to end or close.
        if (!m_pi.hProcess)
            return;
        // A process still running after the test is killed with code 99, so one failed test does
        // not leave it running into the next.
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 99);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }

    HWND Find(const wchar_t *caption) const
    {
        std::vector<HWND> all = Boxes(caption);
        // Returns only the first match; Boxes returns all of them, for cases where several boxes
        // can be open.
        return all.empty() ? nullptr : all[0];
    }
    std::vector<HWND> Boxes(const wchar_t *caption) const
    {
        FoundBox f = { m_pi.dwProcessId, caption, {} };
        EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&f));
        return f.boxes;
    }
    // Control lookups are relative to the main dialog, so they give null while dlg is null.
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    std::wstring Text(int id) const { return WindowText(Item(id)); }
    void SetText(int id, const std::wstring &text)
    {
        DWORD_PTR r;
        // The timeout with SMTO_ABORTIFHUNG makes a hung application fail the step instead of
        // blocking the driver. WM_SETTEXT also sets text longer than the edit accepts from typing.
        SendMessageTimeoutW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kWaitMs, &r);
    }
    // Returns once the dialog's thread has handled everything sent or posted before, unless
    // a modal loop of its own is running.
    bool Settled()
    {
        DWORD_PTR r;
        // WM_NULL does nothing, so a reply only shows that the dialog thread reached it after
        // everything queued before.
        return SendMessageTimeoutW(dlg, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &r) != 0;
    }
    // A popup menu of the process is showing, so keys go to its items.
    bool MenuOpen() const
    {
        // CollectMenu ignores the caption, so none is given.
        FoundBox f = { m_pi.dwProcessId, nullptr, {} };
        EnumWindows(CollectMenu, reinterpret_cast<LPARAM>(&f));
        return !f.boxes.empty();
    }
    // Posted: a click that opens a box must not block the driver.
    void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
    // Posted, so the key reaches the window without it having focus; lParam 1 is a repeat count of
    // one.
    void Key(HWND target, WPARAM vk) { PostMessageW(target, WM_KEYDOWN, vk, 1); }

    // Prints and waits for the summary that shows the job.
    bool Print(const wchar_t *bank, const wchar_t *mode, const std::wstring &data, std::wstring *summary)
    {
        // Bank and mode are set as text rather than chosen from a list, so any string can be
        // tried.
        SetText(1002, bank);
        SetText(1003, mode);
        SetText(1001, data);
        Click(Item(IDOK));
        return NewSummary(summary);
    }
    // Types the data into an empty field as keys, then presses Enter; the keys are handled
    // in order, so the print sees all of them.
    bool PrintTyped(const std::wstring &data, std::wstring *summary)
    {
        // The field is cleared with a sent message, so it is empty before the posted characters
        // arrive.
        SetText(1001, L"");
        for (wchar_t c : data)
            PostMessageW(Item(1001), WM_CHAR, c, 1);
        Key(Item(1001), VK_RETURN);
        return NewSummary(summary);
    }
    bool NewSummary(std::wstring *summary)
    {
        // Waits for a summary that differs from both the last one seen and the instructions. The
        // comma expression stores it as the new baseline only on success, so every print must
        // produce a summary different from the one before.
        return WaitFor([&] { return (*summary = Text(1006)) != m_lastSummary && *summary != kInstructions; },
                       kWaitMs) &&
               (m_lastSummary = *summary, true);
    }

    // Waits for the end of the process; its exit code, or -1.
    int Exit()
    {
        // Gives -1 when the process is still running after kWaitMs.
        if (WaitForSingleObject(m_pi.hProcess, kWaitMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_pi.hProcess, &code);
        return static_cast<int>(code);
    }

    // The main dialog, or null when the process did not start or its dialog did not appear in
    // time.
    HWND dlg = nullptr;
    ChildJob m_job;
    PROCESS_INFORMATION m_pi = {};
    std::wstring m_lastSummary;
};

class TagwellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipped unless the environment names both the executable and the plain queue.
        if (Env(L"TAGWELL_EXE").empty() || Env(L"BENCH_QUEUE_PLAIN").empty())
            GTEST_SKIP() << "run by tagwell_jobs.sh in the bench";
    }
};

TEST_F(TagwellTest, FreshDialogShowsFirstPrinterAndDefaults)
{
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    std::vector<std::wstring> spooler = SpoolerNames();
    ASSERT_FALSE(spooler.empty());
    // The expectation is the first spooler name converted to ANSI and back, so a name that does
    // not survive the code page is expected in its changed form.
    std::wstring first = static_cast<LPCWSTR>(CA2W(CW2A(spooler[0].c_str())));
    EXPECT_EQ(app.Text(1000), first);
    EXPECT_EQ(app.Text(1002), L"EPC");
    EXPECT_EQ(app.Text(1003), L"单字节");
    EXPECT_EQ(app.Text(1001), L"");
    EXPECT_EQ(app.Text(1006), kInstructions);
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof(gti);
    // Focus is read from the dialog's own thread, since GetFocus here would only report the
    // driver's thread.
    GetGUIThreadInfo(app.m_pi.dwThreadId, &gti);
    EXPECT_EQ(gti.hwndFocus, app.Item(IDOK));
    // Escape in the data field is expected to end the process with exit code 0.
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, PrintBuildsTheJobNameFromTheFields)
{
    struct Case {
        const char *name;
        const wchar_t *bank;
        const wchar_t *mode;
        std::wstring data;
        const wchar_t *bankCode;
        const wchar_t *modeCode;
        bool wholeInCups;  // Wine cuts non-ASCII names on their way to CUPS
    };
    // In these cases only the exact text "EPC" gives bank 01 and any other bank text gives 03.
    // Only the default mode text gives mode 1, and any other mode text gives 2.
    const Case cases[] = {
        { "EPC single", L"EPC", L"单字节", L"1234", L"01", L"1", true },
        { "USER double", L"USER", L"双字节", L"AB", L"03", L"2", true },
        { "typed lower-case epc", L"epc", L"单字节", L"C1", L"03", L"1", true },
        { "EPC with a trailing blank", L"EPC ", L"单字节", L"C2", L"03", L"1", true },
        { "empty bank", L"", L"单字节", L"C3", L"03", L"1", true },
        { "other mode text", L"EPC", L"xyz", L"C4", L"01", L"2", true },
        { "one blank", L"EPC", L"单字节", L" ", L"01", L"1", true },
        { "blanks and underscores", L"USER", L"单字节", L"a_b c__d ", L"03", L"1", true },
        { "chinese data", L"EPC", L"双字节", L"标签数据", L"01", L"2", false },
        { "108 units", L"EPC", L"单字节", std::wstring(108, L'Z'), L"01", L"1", true },
        // Characters that a linguistic comparison takes for nothing are still data.
        { "soft hyphen alone", L"EPC", L"单字节", L"\u00AD", L"01", L"1", false },
        { "tatweel alone", L"USER", L"单字节", L"\u0640", L"03", L"1", false },
    };
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    // The printer field is set as text, so it is not limited to the listed entries.
    app.SetText(1000, Env(L"BENCH_QUEUE_PLAIN"));
    for (const Case &c : cases) {
        // The job name is the fixed prefix, the bank and mode codes, then the data unchanged; the
        // first case gives myTest.txt_vmRFID_0111234.
        std::wstring name = std::wstring(L"myTest.txt_vmRFID_") + c.bankCode + c.modeCode + c.data;
        std::wstring summary;
        ASSERT_TRUE(app.Print(c.bank, c.mode, c.data, &summary)) << c.name;
        EXPECT_EQ(summary, Summary(c.bankCode, c.modeCode, name)) << c.name;
        ExpectJob(c.wholeInCups ? name : L"*");
    }
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, DataIsCappedAt108UnitsAtAWholeCharacter)
{
    const std::wstring emoji = L"\U0001F600";  // two units
    std::wstring digits;
    // The digits 0 to 9 repeat over 120 units, so where a cut at 108 falls shows in the text.
    for (int i = 0; i < 120; ++i)
        digits += static_cast<wchar_t>(L'0' + i % 10);
    struct Case {
        const char *name;
        bool typed;  // as keys, else set from outside, past the edit's limit
        std::wstring data;
        std::wstring kept;
    };
    // A pair that starts at unit 108 is dropped whole, and one that ends there is kept. 107 units
    // plus the pair is 109 and keeps 107, while 106 units plus the pair is exactly 108 and is kept
    // whole.
    const Case cases[] = {
        { "typed past the limit", true, digits, digits.substr(0, 108) },
        { "set past the limit", false, std::wstring(150, L'L'), std::wstring(108, L'L') },
        { "typed, a pair across the limit", true, std::wstring(107, L'A') + emoji, std::wstring(107, L'A') },
        { "set, a pair across the limit", false, std::wstring(107, L'B') + emoji, std::wstring(107, L'B') },
        { "set, a pair ending at the limit", false, std::wstring(106, L'C') + emoji,
          std::wstring(106, L'C') + emoji },
    };
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, Env(L"BENCH_QUEUE_PLAIN"));
    for (const Case &c : cases) {
        std::wstring summary;
        if (c.typed) {
            ASSERT_TRUE(app.PrintTyped(c.data, &summary)) << c.name;
            // Only typed input is held to the edit's limit; set text is past it, and its cap is
            // seen in the summary alone.
            EXPECT_LE(app.Text(1001).size(), 108u) << c.name << ": the edit's limit";
        } else {
            ASSERT_TRUE(app.Print(L"EPC", L"单字节", c.data, &summary)) << c.name;
        }
        std::wstring name = L"myTest.txt_vmRFID_011" + c.kept;
        // On a mismatch the last unit is printed in hex, which tells a kept half pair from a whole
        // character.
        EXPECT_TRUE(summary == Summary(L"01", L"1", name))
            << c.name << ": the summary ends in " << std::hex << static_cast<unsigned>(summary.back());
        ExpectJob(name.find(emoji) == std::wstring::npos ? name : L"*");
    }
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, EmptyDataIsRefusedByABoxOfTheDialog)
{
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, Env(L"BENCH_QUEUE_PLAIN"));
    std::wstring summary;
    // A first print leaves a known summary, which the refused print must leave unchanged.
    ASSERT_TRUE(app.Print(L"EPC", L"单字节", L"E1", &summary));
    ExpectJob(L"myTest.txt_vmRFID_011E1");
    app.SetText(1001, L"");
    app.Click(app.Item(IDOK));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = app.Find(kErrorCaption)) != nullptr; }, kWaitMs));
    // This box is owned by the dialog and disables it while open, unlike the printer error box in
    // the next test.
    EXPECT_EQ(GetWindow(box, GW_OWNER), app.dlg);
    EXPECT_TRUE(Contains(ChildTexts(box), L"请输入RFID编码"));
    EXPECT_FALSE(IsWindowEnabled(app.dlg));
    EXPECT_EQ(app.Text(1006), summary);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The box must be gone before Escape is sent, or the key would not reach the dialog's field.
    ASSERT_TRUE(WaitFor([&] { return app.Find(kErrorCaption) == nullptr; }, kWaitMs));
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, UnknownPrinterBoxLeavesTheDialogUsable)
{
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, L"NoSuchQueue");
    std::wstring summary;
    // The print is taken and summarised first; the unknown printer only shows up afterwards as a
    // box.
    ASSERT_TRUE(app.Print(L"EPC", L"单字节", L"U1", &summary));
    EXPECT_EQ(summary, Summary(L"01", L"1", L"myTest.txt_vmRFID_011U1"));
    std::vector<HWND> boxes;
    ASSERT_TRUE(WaitFor([&] { return (boxes = app.Boxes(kErrorCaption)).size() == 1; }, kWaitMs));
    // The box has no owner, so the dialog stays enabled and takes a second print while the first
    // box is still open.
    EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), nullptr);
    EXPECT_TRUE(Contains(ChildTexts(boxes[0]), L"创建DC失败"));
    EXPECT_TRUE(IsWindowEnabled(app.dlg));
    // A second print while the box is open.
    ASSERT_TRUE(app.Print(L"USER", L"单字节", L"U2", &summary));
    EXPECT_EQ(summary, Summary(L"03", L"1", L"myTest.txt_vmRFID_031U2"));
    // Each failed job opens its own box, so two must be open before both are closed.
    ASSERT_TRUE(WaitFor([&] { return (boxes = app.Boxes(kErrorCaption)).size() == 2; }, kWaitMs));
    for (HWND b : boxes)
        PostMessageW(b, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return app.Boxes(kErrorCaption).empty(); }, kWaitMs));
    // Closing the boxes must not end the process.
    EXPECT_EQ(WaitForSingleObject(app.m_pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    PostMessageW(app.dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, TypedPrinterNameReachesTheJobUnchanged)
{
    std::wstring chinese = Env(L"BENCH_QUEUE_CHINESE");
    // Listed, the name comes back altered in this code page: only the typed name is whole.
    bool altered = std::wstring(CA2W(CW2A(chinese.c_str()))) != chinese;
    EXPECT_TRUE(altered || GetACP() == 936) << "the queue's name survives code page " << GetACP();
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, chinese);
    std::wstring summary;
    ASSERT_TRUE(app.Print(L"EPC", L"单字节", L"TYPED1", &summary));
    EXPECT_EQ(summary, Summary(L"01", L"1", L"myTest.txt_vmRFID_011TYPED1"));
    // The dialog thread is given time to handle the job first, so the absence of an error box
    // below means something.
    ASSERT_TRUE(app.Settled());
    EXPECT_TRUE(app.Boxes(kErrorCaption).empty()) << "the typed name did not reach the spooler"
                                                  << (altered ? " (it does not survive this code page)" : "");
    // The job is expected in full on the Chinese queue rather than the plain one.
    ExpectJob(L"myTest.txt_vmRFID_011TYPED1", chinese);
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, EnterPrintsAndTheCloseBoxEnds)
{
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, Env(L"BENCH_QUEUE_PLAIN"));
    app.SetText(1001, L"ENTER1");
    app.Key(app.Item(1001), VK_RETURN);
    // Enter in the data field must print as the OK button does; the summary change shows that it
    // did.
    ASSERT_TRUE(WaitFor([&] { return app.Text(1006) != kInstructions; }, kWaitMs));
    EXPECT_EQ(app.Text(1006), Summary(L"01", L"1", L"myTest.txt_vmRFID_011ENTER1"));
    ExpectJob(L"myTest.txt_vmRFID_011ENTER1");
    // Had Enter ended the dialog, it would be gone once its thread is back in its loop.
    EXPECT_TRUE(app.Settled());
    EXPECT_TRUE(IsWindow(app.dlg));
    PostMessageW(app.dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.Exit(), 0);
}

TEST_F(TagwellTest, SystemMenuOpensTheAboutBox)
{
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    // The menu belongs to another process, so it is walked with the keyboard: Alt+Space
    // opens it, Up from the top lands on its last item.
    PostMessageW(app.dlg, WM_SYSCOMMAND, SC_KEYMENU, L' ');
    // MenuOpen finds any visible popup menu of the process; the keys are posted only once it is
    // showing.
    ASSERT_TRUE(WaitFor([&] { return app.MenuOpen(); }, kWaitMs)) << "the system menu did not open";
    app.Key(app.dlg, VK_UP);
    app.Key(app.dlg, VK_RETURN);
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = app.Find(L"关于 Tagwell")) != nullptr; }, kWaitMs))
        << "last system menu item";
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return app.Find(L"关于 Tagwell") == nullptr; }, kWaitMs));

    struct Case {
        const char *name;
        WPARAM command;
        bool byEscape;
    };
    // Both commands are posted straight to the dialog, without the menu, and each must open the
    // same box.
    static const Case cases[] = {
        { "About item, closed by OK", 0x10, false },
        { "command 0x1F, closed by Esc", 0x1F, true },
    };
    for (const Case &c : cases) {
        PostMessageW(app.dlg, WM_SYSCOMMAND, c.command, 0);
        HWND about = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (about = app.Find(L"关于 Tagwell")) != nullptr; }, kWaitMs)) << c.name;
        EXPECT_EQ(GetWindow(about, GW_OWNER), app.dlg) << c.name;
        std::vector<std::wstring> texts = ChildTexts(about);
        EXPECT_TRUE(Contains(texts, L"Tagwell，1.0 版")) << c.name;
        HWND text = FindWindowExW(about, nullptr, L"Static", L"Tagwell，1.0 版");
        // The style must be exactly these bits, no more and no fewer.
        EXPECT_EQ(GetWindowLongW(text, GWL_STYLE), static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX))
            << c.name;
        HWND ok = GetDlgItem(about, IDOK);
        EXPECT_EQ(WindowText(ok), L"确定") << c.name;
        // The first child in z-order is taken as the icon control and must answer with an icon
        // handle.
        HWND icon = GetWindow(about, GW_CHILD);
        EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0) << c.name;
        if (c.byEscape)
            app.Key(ok, VK_ESCAPE);
        else
            app.Click(ok);
        ASSERT_TRUE(WaitFor([&] { return app.Find(L"关于 Tagwell") == nullptr; }, kWaitMs)) << c.name;
        // The dialog must be enabled again once the modal box is gone.
        EXPECT_TRUE(IsWindowEnabled(app.dlg)) << c.name;
    }
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

// Lists the subkey names under HKCU\Software in enumeration order; the list is empty if the key
// cannot be opened.
std::vector<std::wstring> SoftwareKeys()
{
    std::vector<std::wstring> keys;
    HKEY sw;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &sw) != ERROR_SUCCESS)
        return keys;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // len is both input and output, so it is reset on each round before the next name is read.
        DWORD len = 256;
        // Any error, including the end of the list, stops the loop.
        if (RegEnumKeyExW(sw, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        keys.push_back(name);
    }
    RegCloseKey(sw);
    return keys;
}

TEST_F(TagwellTest, RunCreatesNoSettingsKey)
{
    std::vector<std::wstring> before = SoftwareKeys();
    {
        Tagwell app;
        ASSERT_NE(app.dlg, nullptr);
        PostMessageW(app.dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(app.Exit(), 0);
    }
    // Opening and closing the dialog must leave the ordered list of Software subkeys unchanged.
    EXPECT_EQ(SoftwareKeys(), before);
    HKEY key;
    // This particular key must be absent afterwards, whether or not it was there before the run.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\应用程序向导生成的本地应用程序", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

// Saves the screen as a bitmap for a person to look at (TAGWELL_SCREENSHOT).
TEST_F(TagwellTest, Screenshot)
{
    std::wstring out = Env(L"TAGWELL_SCREENSHOT");
    if (out.empty())
        GTEST_SKIP();
    Tagwell app;
    ASSERT_NE(app.dlg, nullptr);
    app.SetText(1000, Env(L"BENCH_QUEUE_PLAIN"));
    std::wstring summary;
    ASSERT_TRUE(app.Print(L"USER", L"双字节", L"标签AB_1", &summary));
    // The data is not ASCII and may not reach CUPS whole, so only some job is expected.
    ExpectJob(L"*");
    // Paints the dialog and its controls now, before the capture.
    RedrawWindow(app.dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(app.Settled());
    RECT r;
    GetWindowRect(app.dlg, &r);
    // The size comes from the window rectangle, frame included. The pixels are read from the
    // screen DC, so the dialog must be on screen and uncovered.
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(SaveBmpCapture(DosPath(out).c_str(), screen, r.left, r.top, w, h));
    ReleaseDC(nullptr, screen);
    app.Key(app.Item(1001), VK_ESCAPE);
    EXPECT_EQ(app.Exit(), 0);
}

}  // namespace
