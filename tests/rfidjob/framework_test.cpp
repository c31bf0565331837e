// The framework stand-in on its own: message-map routing, data exchange, modal runs,
// strings and code-page conversion, in a real dialog under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "controls.h"
#include "convert.h"
#include "dialog.h"
#include "framework_test.h"

namespace {

// Every handler appends a line here; each test clears it and compares the joined lines with what
// it expects.
std::vector<std::string> g_log;

// Handles ID_HELP for commands that no dialog entry takes, so the routing test can see a command
// passed on to the application.
class TestApp : public CWinApp
{
public:
    void OnTestHelp() { g_log.push_back("app OnHelp"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, &TestApp::OnTestHelp)
END_MESSAGE_MAP()

TestApp theTestApp;

// Runs a step inside the dialog once it stands, then ends it unless the step did.
typedef void (*DialogStep)(class TestDlg &dlg);

class TestDlg : public CDialogEx
{
public:
    // The step runs from the WM_APP message that OnInitDialog posts; the icon is the stock
    // application icon that OnQueryDragIcon hands back.
    explicit TestDlg(DialogStep step, CWnd *parent = nullptr)
        : CDialogEx(IDD_FRAMEWORK_TEST, parent), m_step(step), m_hIcon(::LoadIconW(nullptr, IDI_APPLICATION)) {}

    DialogStep m_step;
    HICON m_hIcon;
    CComboBox m_combo;
    CEdit m_edit;
    // When FALSE, OnSysCommand only logs, so default system-command processing such as SC_CLOSE
    // does not run.
    BOOL m_passSysCommand = FALSE;

protected:
    // Binds the members to the child controls with these IDs, so the step can use them directly.
    void DoDataExchange(CDataExchange *pDX) override
    {
        CDialogEx::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_TEST_COMBO, m_combo);
        DDX_Control(pDX, IDC_TEST_EDIT, m_edit);
    }
    // Posting WM_APP instead of calling the step makes it run after OnInitDialog returns, from the
    // modal message loop, with the dialog fully set up.
    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        g_log.push_back("OnInitDialog");
        ::PostMessageW(m_hWnd, WM_APP, 0, 0);
        return TRUE;
    }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        g_log.push_back("OnSysCommand " + std::to_string(nID));
        if (m_passSysCommand)
            CDialogEx::OnSysCommand(nID, lParam);
    }
    HCURSOR OnQueryDragIcon() { return m_hIcon; }
    void OnGo() { g_log.push_back("OnGo"); }
    void OnComboChanged() { g_log.push_back("OnComboChanged"); }
    void OnEditChanged() { g_log.push_back("OnEditChanged"); }
    void OnTestCommand() { g_log.push_back("OnTestCommand"); }
    // Logs and does not call the base, so IDOK does not end this dialog.
    void OnOK() override { g_log.push_back("OnOK"); }

    DECLARE_MESSAGE_MAP()

public:
    void RunStep() { m_step(*this); }
};

BEGIN_MESSAGE_MAP(TestDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_TEST_BUTTON, &TestDlg::OnGo)
    ON_CBN_SELCHANGE(IDC_TEST_COMBO, &TestDlg::OnComboChanged)
    ON_EN_CHANGE(IDC_TEST_EDIT, &TestDlg::OnEditChanged)
    ON_COMMAND(ID_TEST_COMMAND, &TestDlg::OnTestCommand)
    { WM_APP, 0, 0, [](CCmdTarget *t, WPARAM, LPARAM) -> LRESULT {
        // The raw WM_APP entry casts the target back to TestDlg and runs the step posted from
        // OnInitDialog.
        static_cast<ThisClass *>(t)->RunStep(); return 0; } },
END_MESSAGE_MAP()

// Ends a dialog that nothing else ended.
void CALLBACK EndAfterTimer(HWND hDlg, UINT, UINT_PTR, DWORD)
{
    ::EndDialog(hDlg, 5);
}

// Puts " | " only between entries, so an empty log gives "" and {"A", "B"} gives "A | B".
std::string Join(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &e : v)
        s += (s.empty() ? "" : " | ") + e;
    return s;
}

TEST(FrameworkTest, MessageMapRoutesEachEntryToItsHandler)
{
    struct Case {
        const char *name;
        UINT message;
        WPARAM wParam;
        const char *handled;  // the line the handler logs, "" for none
    };
    // Each case sends one message into a fresh dialog; the two cases with mismatched notification
    // codes check that an entry needs both its control ID and its code to match.
    static const Case cases[] = {
        { "button clicked", WM_COMMAND, MAKEWPARAM(IDC_TEST_BUTTON, BN_CLICKED), "OnGo" },
        { "combo selection", WM_COMMAND, MAKEWPARAM(IDC_TEST_COMBO, CBN_SELCHANGE), "OnComboChanged" },
        { "other combo notification", WM_COMMAND, MAKEWPARAM(IDC_TEST_COMBO, CBN_DROPDOWN), "" },
        { "edit change", WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, EN_CHANGE), "OnEditChanged" },
        { "selchange code on the edit", WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, CBN_SELCHANGE), "" },
        { "plain command", WM_COMMAND, MAKEWPARAM(ID_TEST_COMMAND, 0), "OnTestCommand" },
        { "derived OnOK wins over the base entry", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), "OnOK" },
        { "unhandled command goes to the application", WM_COMMAND, MAKEWPARAM(ID_HELP, 0), "app OnHelp" },
        { "system command", WM_SYSCOMMAND, 0x10, "OnSysCommand 16" },
    };
    // Static so the capture-less lambda, which must convert to a plain DialogStep pointer, can
    // reach the current case.
    static const Case *s_case;
    for (const Case &c : cases) {
        s_case = &c;
        g_log.clear();
        TestDlg dlg([](TestDlg &d) {
            // Cleared again to drop the OnInitDialog line, leaving only what the sent message
            // logs.
            g_log.clear();
            ::SendMessageW(d.m_hWnd, s_case->message, s_case->wParam, 0);
            ::EndDialog(d.m_hWnd, 7);
        });
        // A result of 7 shows the step ran and ended the dialog itself.
        EXPECT_EQ(dlg.DoModal(), 7) << c.name;
        EXPECT_EQ(Join(g_log), c.handled) << c.name;
    }
}

TEST(FrameworkTest, QueryDragIconAnswersThroughTheDialogProcedure)
{
    static LRESULT s_result;
    TestDlg dlg([](TestDlg &d) {
        s_result = ::SendMessageW(d.m_hWnd, WM_QUERYDRAGICON, 0, 0);
        ::EndDialog(d.m_hWnd, 1);
    });
    dlg.DoModal();
    // Compared after DoModal returns; the member still holds the icon the dialog answered with.
    EXPECT_EQ(s_result, reinterpret_cast<LRESULT>(dlg.m_hIcon));
}

TEST(FrameworkTest, DataExchangeAttachesTheControlMembers)
{
    static bool s_attached;
    static std::wstring s_comboText, s_editText;
    TestDlg dlg([](TestDlg &d) {
        // The non-null check is needed because two null handles would also compare equal.
        s_attached = d.m_combo.m_hWnd == ::GetDlgItem(d.m_hWnd, IDC_TEST_COMBO) &&
                     d.m_edit.m_hWnd == ::GetDlgItem(d.m_hWnd, IDC_TEST_EDIT) && d.m_combo.m_hWnd;
        d.m_combo.AddString(L"first");
        d.m_combo.AddString(L"second");
        d.m_combo.SetCurSel(1);
        // Non-ASCII text checks that the edit's text stays wide through set and get.
        d.SetDlgItemText(IDC_TEST_EDIT, L"typed 单字节");
        CString text;
        d.m_combo.GetWindowText(text);
        s_comboText = text;
        d.m_edit.GetWindowText(text);
        s_editText = text;
        ::EndDialog(d.m_hWnd, 1);
    });
    dlg.DoModal();
    EXPECT_TRUE(s_attached);
    EXPECT_EQ(s_comboText, L"second");
    EXPECT_EQ(s_editText, L"typed 单字节");
}

TEST(FrameworkTest, ModalRunsEndAsTheDialogManagerSays)
{
    struct Case {
        const char *name;
        UINT message;
        WPARAM wParam;
        BOOL passSysCommand;
        INT_PTR result;
        const char *log;
    };
    static const Case cases[] = {
        // Esc, the close box and the system menu's Close all become IDCANCEL.
        { "escape key", WM_KEYDOWN, VK_ESCAPE, FALSE, IDCANCEL, "OnInitDialog" },
        { "close through the default processing", WM_SYSCOMMAND, SC_CLOSE, TRUE, IDCANCEL,
          "OnInitDialog | OnSysCommand 61536" },
        // A handler that keeps the command from the default processing keeps the dialog.
        { "close swallowed by the handler", WM_SYSCOMMAND, SC_CLOSE, FALSE, 5, "OnInitDialog | OnSysCommand 61536" },
        // Enter is the default button, IDOK; the derived OnOK does not end the dialog.
        { "enter key", WM_KEYDOWN, VK_RETURN, FALSE, 5, "OnInitDialog | OnOK" },
    };
    // This step does not clear the log, so each expected log starts with OnInitDialog.
    static const Case *s_case;
    for (const Case &c : cases) {
        s_case = &c;
        g_log.clear();
        TestDlg dlg([](TestDlg &d) {
            // Keys go to the edit so the dialog manager handles them as keyboard input in the
            // modal loop; system commands go to the dialog itself.
            HWND target = s_case->message == WM_KEYDOWN ? ::GetDlgItem(d.m_hWnd, IDC_TEST_EDIT) : d.m_hWnd;
            if (s_case->message == WM_KEYDOWN)
                ::PostMessageW(target, WM_KEYDOWN, s_case->wParam, 1);
            else
                ::PostMessageW(target, s_case->message, s_case->wParam, 0);
            ::SetTimer(d.m_hWnd, 1, 300, EndAfterTimer);
        });
        // Set before DoModal so OnSysCommand sees it from the first message.
        dlg.m_passSysCommand = c.passSysCommand;
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(Join(g_log), c.log) << c.name;
    }
}

TEST(FrameworkTest, DialogWithoutParentIsOwnedByTheMainWindow)
{
    static HWND s_mainHwnd, s_owner;
    TestDlg main([](TestDlg &d) {
        s_mainHwnd = d.m_hWnd;
        TestDlg inner([](TestDlg &i) {
            s_owner = ::GetWindow(i.m_hWnd, GW_OWNER);
            ::EndDialog(i.m_hWnd, 1);
        });
        inner.DoModal();
        ::EndDialog(d.m_hWnd, 1);
    });
    // As main window, main becomes the owner of the parentless inner dialog; cleared afterwards so
    // it does not affect later dialogs.
    theTestApp.m_pMainWnd = &main;
    main.DoModal();
    theTestApp.m_pMainWnd = nullptr;
    EXPECT_EQ(s_owner, s_mainHwnd);
    // main itself had no window to be owned by.
    EXPECT_EQ(::GetWindow(s_mainHwnd, GW_OWNER), nullptr);
}

TEST(FrameworkTest, MissingTemplateGivesMinusOne)
{
    // 4242 names no dialog template, so DoModal fails with -1 and shows nothing.
    CDialog dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(FrameworkTest, StringsAndConversions)
{
    CString s;
    EXPECT_TRUE(s.LoadString(IDS_TEST_TEXT));
    EXPECT_EQ(std::wstring(s), L"关于 test(&A)...");
    // A failed load leaves the string empty rather than keeping the earlier text.
    EXPECT_FALSE(s.LoadString(4243));
    EXPECT_TRUE(s.IsEmpty());

    struct Case {
        const char *name;
        const wchar_t *wide;
        UINT codePage;
        const char *narrow;  // NULL: only check the way back
    };
    static const Case cases[] = {
        { "ascii", L"Label,Comma", CP_THREAD_ACP, "Label,Comma" },
        { "cp1252 letter", L"caf\u00e9", 1252, "caf\xe9" },
        { "chinese in 1252", L"标签", 1252, "??" },
        { "chinese in 936", L"标签", 936, "\xb1\xea\xc7\xa9" },
        { "bad code page", L"abc", 12345, "" },
    };
    for (const Case &c : cases) {
        // Copied into a std::string at once, since the converter's buffer lasts only as long as
        // the temporary.
        std::string narrow = static_cast<LPCSTR>(CW2A(c.wide, c.codePage));
        EXPECT_EQ(narrow, c.narrow) << c.name;
        // The way back is skipped for the bad code page and for any '?' result, since both lose
        // the original text.
        if (c.codePage != 12345 && std::string(c.narrow).find('?') == std::string::npos) {
            EXPECT_EQ(std::wstring(CA2W(narrow.c_str(), c.codePage)), c.wide) << c.name;
        }
    }
}

}  // namespace
