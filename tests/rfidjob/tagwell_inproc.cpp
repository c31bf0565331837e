// The main dialog run inside this program, over the recording printer layer: its system
// menu as the dialog leaves it, and a start whose printer list cannot be read. That start
// ends its process, so it runs in a second copy of this program, watched from the first.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "app.h"
#include "child_job.h"
#include "gdi_count.h"
#include "resource.h"
#include "rfid_printer.h"
#include "tagwell_dlg.h"
#include "window_wait.h"

// The program defines these two next to each other; here the application object is plain.
CWinApp theTestApp;
// The dialog reads and changes this shared object's m_printerList, so each test sets or clears
// that list before it runs the dialog.
CRfidPrinter g_printer;

namespace {

// main runs RunFailingStart instead of the tests only when this is the sole argument, and the
// failing-start test builds the child's command line with the same text.
const char kFailingStartArg[] = "--failing-start";
const wchar_t kCaption[] = L"RFID打印演示程序";
const wchar_t kListFailedText[] = L"获取打印机列表失败";
const wchar_t kAboutItem[] = L"关于 Tagwell(&A)...";
// The child's exit code should the dialog return instead of ending the process.
const int kReturnedFromDialog = 3;
// Bounds the waits for the child, which may start slowly on a loaded machine.
const int kWaitMs = 60000;

// One menu item as read back: type, state, command id and text, compared field by field so that
// two whole menus can be checked with EXPECT_EQ.
struct MenuItem
{
    UINT type;
    UINT state;
    UINT id;
    std::wstring text;
};

bool operator==(const MenuItem &a, const MenuItem &b)
{
    return a.type == b.type && a.state == b.state && a.id == b.id && a.text == b.text;
}

// Prints the text's length instead of the wide text itself, which a narrow stream does not take.
std::ostream &operator<<(std::ostream &os, const MenuItem &m)
{
    return os << "{type " << m.type << ", state " << m.state << ", id 0x" << std::hex << m.id << std::dec
              << ", " << m.text.size() << " chars}";
}

// Reads items by position. An item whose info cannot be read is skipped, so the result can be
// shorter than the count, and a text longer than 127 characters comes back cut. If
// GetMenuItemCount fails it returns -1, the loop does not run, and the result is empty.
std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = L"";
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = 128;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii))
            continue;
        items.push_back({ mii.fType, mii.fState, mii.wID, text });
    }
    return items;
}

// Runs the real OnInitDialog, reads the system menu it leaves, then the system's own
// menu for comparison, and ends before the dialog shows.
class MenuProbeDlg : public CTagwellDlg
{
public:
    BOOL m_initResult = FALSE;
    std::vector<MenuItem> m_menu;
    std::vector<MenuItem> m_systemMenu;

protected:
    // The first GetSystemMenu(FALSE) returns the menu as the dialog left it. GetSystemMenu(TRUE)
    // puts back the default, so the next FALSE call reads the system's own menu. EndDialog here
    // makes DoModal return IDCANCEL before the dialog is shown.
    BOOL OnInitDialog() override
    {
        m_initResult = CTagwellDlg::OnInitDialog();
        m_menu = ReadMenu(::GetSystemMenu(m_hWnd, FALSE));
        ::GetSystemMenu(m_hWnd, TRUE);
        m_systemMenu = ReadMenu(::GetSystemMenu(m_hWnd, FALSE));
        EndDialog(IDCANCEL);
        return m_initResult;
    }
};

TEST(TagwellDialogInProcess, SystemMenuEndsWithSeparatorAndAbout)
{
    ResetGdiRecorder();
    g_printer.m_printerList.clear();
    MenuProbeDlg dlg;
    theTestApp.m_pMainWnd = &dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    theTestApp.m_pMainWnd = nullptr;
    g_printer.m_printerList.clear();

    EXPECT_TRUE(dlg.m_initResult);
    ASSERT_GE(dlg.m_menu.size(), 2u);
    const MenuItem &sep = dlg.m_menu[dlg.m_menu.size() - 2];
    const MenuItem &about = dlg.m_menu.back();
    EXPECT_EQ(sep.type, static_cast<UINT>(MFT_SEPARATOR)) << sep;
    EXPECT_EQ(about.type, static_cast<UINT>(MFT_STRING)) << about;
    EXPECT_EQ(about.id, 0x10u) << about;
    EXPECT_EQ(about.state & (MFS_GRAYED | MFS_DISABLED | MFS_CHECKED), 0u) << about;
    EXPECT_TRUE(about.text == kAboutItem) << about;

    // Everything before them is the system's own menu, unchanged.
    bool hasClose = false;
    // Checks that the reset menu really is a system menu, so the comparison below cannot pass on
    // two empty lists.
    for (const MenuItem &m : dlg.m_systemMenu)
        hasClose = hasClose || m.id == SC_CLOSE;
    EXPECT_TRUE(hasClose) << "the system menu has no Close item";
    // All items except the last two, the separator and About item the dialog appended.
    std::vector<MenuItem> own(dlg.m_menu.begin(), dlg.m_menu.end() - 2);
    EXPECT_EQ(own, dlg.m_systemMenu);
}

// The child: the start as the program runs it, with the second enumeration failing.
int RunFailingStart()
{
    // failSecondEnum makes the dialog's second printer enumeration fail. The dialog is expected to
    // show its error box and end the process with 0 inside DoModal. If DoModal returns, the child
    // exits with kReturnedFromDialog instead, and the parent's exit-code check catches it.
    ResetGdiRecorder();
    g_gdiFaults.failSecondEnum = true;
    CTagwellDlg dlg;
    theTestApp.m_pMainWnd = &dlg;
    dlg.DoModal();
    theTestApp.m_pMainWnd = nullptr;
    return kReturnedFromDialog;
}

// Class names longer than 63 characters come back cut; "#32770" is the class of dialog boxes and
// message boxes.
std::wstring ClassName(HWND h)
{
    wchar_t cls[64] = L"";
    GetClassNameW(h, cls, 64);
    return cls;
}

struct BoxSearch
{
    DWORD pid;
    HWND box;
};

// Stops the enumeration by returning FALSE at the first visible dialog-class window of the child
// process that has the error caption.
BOOL CALLBACK FindErrorBox(HWND h, LPARAM lp)
{
    BoxSearch *s = reinterpret_cast<BoxSearch *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == s->pid && IsWindowVisible(h) && ClassName(h) == L"#32770" && WindowText(h) == kErrorCaption) {
        s->box = h;
        return FALSE;
    }
    return TRUE;
}

struct BoxParts
{
    std::vector<int> buttons;  // ids of the visible buttons
    int icons;                 // visible icon statics that hold an icon
};

// Only visible children count. An icon static is counted only when STM_GETICON returns an icon, so
// an empty icon slot does not count as an icon.
BOOL CALLBACK CollectParts(HWND h, LPARAM lp)
{
    BoxParts *p = reinterpret_cast<BoxParts *>(lp);
    if (!IsWindowVisible(h))
        return TRUE;
    std::wstring cls = ClassName(h);
    if (_wcsicmp(cls.c_str(), L"Button") == 0)
        p->buttons.push_back(GetDlgCtrlID(h));
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    if (_wcsicmp(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(h, STM_GETICON, 0, 0) != 0)
        ++p->icons;
    return TRUE;
}

TEST(TagwellDialogInProcess, FailedPrinterListShowsBoxThenEndsWithZero)
{
    wchar_t exe[MAX_PATH];
    DWORD len = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    ASSERT_TRUE(len > 0 && len < MAX_PATH);
    // The path is quoted so that a path with spaces stays one argument; the one argument after it
    // matches kFailingStartArg.
    std::wstring cmd = std::wstring(L"\"") + exe + L"\" --failing-start";
    ChildJob job;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(job.Start(exe, cmd, &pi));

    BoxSearch search = { pi.dwProcessId, nullptr };
    // WaitFor calls the search repeatedly until it finds the box or kWaitMs passes; on a timeout
    // search.box stays null.
    WaitFor([&] { EnumWindows(FindErrorBox, reinterpret_cast<LPARAM>(&search)); return search.box != nullptr; },
            kWaitMs);
    HWND box = search.box;
    EXPECT_NE(box, nullptr) << "no box \"错误报告\" came up";
    if (box) {
        EXPECT_TRUE(WindowText(GetDlgItem(box, 0xFFFF)) == kListFailedText);
        BoxParts parts = {};
        EnumChildWindows(box, CollectParts, reinterpret_cast<LPARAM>(&parts));
        EXPECT_EQ(parts.buttons, std::vector<int>{ IDOK }) << "MB_OK has the one OK button";
        EXPECT_EQ(parts.icons, 0) << "MB_OK shows no icon";

        HWND owner = GetWindow(box, GW_OWNER);
        EXPECT_NE(owner, nullptr) << "the box has no owner";
        DWORD ownerPid = 0;
        GetWindowThreadProcessId(owner, &ownerPid);
        EXPECT_EQ(ownerPid, pi.dwProcessId);
        EXPECT_EQ(ClassName(owner), L"#32770");
        EXPECT_TRUE(WindowText(owner) == kCaption);
        // A hidden owner means the box came up before the dialog was ever shown.
        EXPECT_FALSE(IsWindowVisible(owner)) << "the dialog showed";
        // A disabled owner shows the box is modal to the dialog.
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the box does not hold its owner";

        // Posted rather than sent, so this thread does not block on the child's message loop.
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }

    // A child still running after kWaitMs is terminated so that it does not outlive the test.
    bool ended = WaitForSingleObject(pi.hProcess, kWaitMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the process went on after the box";
    DWORD code = 0;
    if (ended)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// The real dialog with a step run inside it once OnInitDialog has filled it; it is then left
// through its "退 出" button, as a user leaves it.
class ScriptedDlg : public CTagwellDlg
{
public:
    // The step runs once, after the base OnInitDialog has filled the controls. The posted IDCANCEL
    // click is queued, so it is handled only after the modal loop starts, which is after the step
    // and after m_listBeforeExit has recorded the list size.
    typedef void (*Step)(HWND dlg);
    explicit ScriptedDlg(Step step) : m_step(step) {}

    size_t m_listBeforeExit = 0;

protected:
    BOOL OnInitDialog() override
    {
        BOOL result = CTagwellDlg::OnInitDialog();
        m_step(m_hWnd);
        m_listBeforeExit = g_printer.m_printerList.size();
        ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
        return result;
    }

private:
    Step m_step;
};

// The main-window pointer is set only while DoModal runs and is cleared afterwards, so no later
// code sees a dialog that has already ended.
INT_PTR RunScripted(ScriptedDlg &dlg)
{
    theTestApp.m_pMainWnd = &dlg;
    INT_PTR result = dlg.DoModal();
    theTestApp.m_pMainWnd = nullptr;
    return result;
}

// Returns at most 511 characters of the control's text.
std::wstring ItemText(HWND dlg, int id)
{
    wchar_t text[512] = L"";
    GetDlgItemTextW(dlg, id, text, 512);
    return text;
}

// Sent, not posted, so the print handler finishes before the caller reads the status text.
void ClickPrint(HWND dlg)
{
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
}

// A name left in the list shows up in the printer field, and the exit button empties the list,
// which held at least one name just before the exit.
TEST(TagwellDialogInProcess, ExitButtonEmptiesThePrinterList)
{
    ResetGdiRecorder();
    g_printer.m_printerList = { "left by an earlier listing" };
    // The step is a plain function pointer, so a lambda that captures nothing hands its result
    // back through a static.
    static std::wstring s_shown;
    ScriptedDlg dlg([](HWND d) { s_shown = ItemText(d, IDC_PRINTER_LIST); });
    EXPECT_EQ(RunScripted(dlg), IDCANCEL);
    EXPECT_EQ(s_shown, L"left by an earlier listing");
    EXPECT_GE(dlg.m_listBeforeExit, 1u);
    EXPECT_TRUE(g_printer.m_printerList.empty()) << g_printer.m_printerList.size() << " names left";
}

// With no printers the combo box stays empty and its text is "". Printing "N1" then still reports
// the attempted job, sends the empty name to CreateDCW, and shows exactly one MB_OK box with no
// owner.
TEST(TagwellDialogInProcess, NoPrintersGiveAnEmptyFieldAndAFailedJob)
{
    ResetGdiRecorder();
    g_printer.m_printerList.clear();
    g_gdiFaults.noPrinters = true;
    static LRESULT s_entries;
    static std::wstring s_field, s_summary;
    ScriptedDlg dlg([](HWND d) {
        s_entries = SendDlgItemMessageW(d, IDC_PRINTER_LIST, CB_GETCOUNT, 0, 0);
        s_field = ItemText(d, IDC_PRINTER_LIST);
        SetDlgItemTextW(d, IDC_RFID_DATA, L"N1");
        ClickPrint(d);
        s_summary = ItemText(d, IDC_STATUS_TEXT);
    });
    EXPECT_EQ(RunScripted(dlg), IDCANCEL) << "the dialog came up and was left as usual";
    // Cleared after the run so that later tests see printers again.
    g_gdiFaults.noPrinters = false;

    EXPECT_EQ(s_entries, 0);
    EXPECT_EQ(s_field, L"");
    // The RFID data typed in, "N1", is expected at the end of the job name shown in the summary.
    const std::wstring job = L"打印任务：myTest.txt_vmRFID_011N1";
    EXPECT_TRUE(s_summary.size() > job.size() && s_summary.compare(s_summary.size() - job.size(), job.size(), job) == 0)
        << "the summary shows the attempted job";
    bool emptyName = false;
    for (const std::wstring &call : g_gdiCalls)
        emptyName = emptyName || call == L"CreateDCW winspool  null null";
    EXPECT_TRUE(emptyName) << "the empty printer text went to the spooler as it was";
    ASSERT_EQ(g_gdiBoxes.size(), 1u);
    EXPECT_EQ(g_gdiBoxes[0].owner, nullptr);
    EXPECT_EQ(g_gdiBoxes[0].text, L"创建DC失败");
    EXPECT_EQ(g_gdiBoxes[0].caption, kErrorCaption);
    EXPECT_EQ(g_gdiBoxes[0].type, static_cast<UINT>(MB_OK));
}

}  // namespace

// With exactly the failing-start argument, this process is the child of the failing-start test and
// never runs the test suite.
int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], kFailingStartArg) == 0)
        return RunFailingStart();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
