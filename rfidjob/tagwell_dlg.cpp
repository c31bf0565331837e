#include "tagwell_dlg.h"

#include <shlwapi.h>
#include <cstdlib>
#include <cwchar>

#include "about_dlg.h"
#include "app.h"
#include "convert.h"
#include "resource.h"
#include "rfid_printer.h"

namespace {
const WCHAR kJobNameMarker[] = L"myTest.txt_vmRFID_";
const int kMarkerChars = ARRAYSIZE(kJobNameMarker) - 1;
const int kBankCodeChars = 2;
const int kModeCodeChars = 1;
const int kFixedChars = kMarkerChars + kBankCodeChars + kModeCodeChars;
static_assert(kMaxDataChars == kDocNameChars - 1 - kFixedChars,
              "the data takes what the document name leaves after the marker, the codes and the NUL");
const int kSummaryChars = 400;
const WCHAR kSummaryFormat[] =
    L"存储区域：%s （01：EPC存储区域， 03：USER存储区域）\r\n"
    L"编码方式：%s （1：单字节存储方式， 2：双字节存储方式）\r\n"
    L"打印任务：%s";

// The units of the data that go into the job name: at most kMaxDataChars, cut before a
// character that does not fit whole. A high surrogate in the last place is the first half
// of such a character, also when the edit's own limit already dropped the second half.
int DataUnitsKept(LPCWSTR data)
{
    int len = 0;
    while (len < kMaxDataChars && data[len])
        ++len;
    if (len == kMaxDataChars && IS_HIGH_SURROGATE(data[len - 1]))
        --len;
    return len;
}
}

CTagwellDlg::CTagwellDlg(CWnd *pParent) : CDialogEx(IDD_TAGWELL_DIALOG, pParent)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CTagwellDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRINTER_LIST, m_cbPrinter);
    DDX_Control(pDX, IDC_RFID_DATA, m_editData);
    DDX_Control(pDX, IDC_MEMORY_BANK, m_cbBank);
    DDX_Control(pDX, IDC_STORAGE_MODE, m_cbMode);
}

BEGIN_MESSAGE_MAP(CTagwellDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_CBN_SELCHANGE(IDC_PRINTER_LIST, &CTagwellDlg::OnFieldChanged)
    ON_BN_CLICKED(IDOK, &CTagwellDlg::OnPrintClicked)
    ON_BN_CLICKED(IDCANCEL, &CTagwellDlg::OnExitClicked)
    ON_EN_CHANGE(IDC_RFID_DATA, &CTagwellDlg::OnFieldChanged)
    ON_CBN_SELCHANGE(IDC_MEMORY_BANK, &CTagwellDlg::OnFieldChanged)
END_MESSAGE_MAP()

BOOL CTagwellDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The job name holds no more data than this.
    m_editData.SetLimitText(kMaxDataChars);

    HMENU hSysMenu = GetSystemMenu(FALSE);
    if (hSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    if (!g_printer.GetPrinterList(g_printer.m_printerList)) {
        MessageBox(L"获取打印机列表失败", kErrorCaption, MB_OK);
        exit(0);
    }
    for (const std::string &name : g_printer.m_printerList)
        m_cbPrinter.AddString(CA2W(name.c_str()));
    m_cbPrinter.SetCurSel(0);

    m_cbBank.AddString(L"EPC");
    m_cbBank.AddString(L"USER");
    m_cbBank.SetCurSel(0);

    m_cbMode.AddString(L"单字节");
    m_cbMode.AddString(L"双字节");
    m_cbMode.SetCurSel(0);
    return TRUE;
}

void CTagwellDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CTagwellDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = (rect.right - rect.left - cxIcon + 1) / 2;
        int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CTagwellDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CTagwellDlg::OnPrintClicked()
{
    CString strPrinter, strBank, strMode, strData;
    m_cbPrinter.GetWindowText(strPrinter);
    m_cbBank.GetWindowText(strBank);
    m_cbMode.GetWindowText(strMode);
    m_editData.GetWindowText(strData);

    // Exact: characters that a linguistic comparison ignores (U+00AD alone) are data too.
    if (strData.IsEmpty()) {
        MessageBox(L"请输入RFID编码", kErrorCaption, MB_OK);
        return;
    }
    // Exact, unit by unit: anything but these very texts gives the other code.
    LPCWSTR bankCode = wcscmp(strBank, L"EPC") == 0 ? L"01" : L"03";
    LPCWSTR modeCode = wcscmp(strMode, L"单字节") == 0 ? L"1" : L"2";

    // Data beyond the edit's limit (set from outside) is cut to fit the buffer.
    WCHAR *docName = g_printer.m_szDocName;
    lstrcpynW(docName, kJobNameMarker, kDocNameChars);
    StrCatBuffW(docName, bankCode, kDocNameChars);
    StrCatBuffW(docName, modeCode, kDocNameChars);
    StrCatBuffW(docName, strData, kFixedChars + DataUnitsKept(strData) + 1);

    WCHAR summary[kSummaryChars];
    wnsprintfW(summary, kSummaryChars, kSummaryFormat, bankCode, modeCode, docName);
    SetDlgItemText(IDC_STATUS_TEXT, summary);

    g_printer.PrintJob(strPrinter, docName);
}

void CTagwellDlg::OnExitClicked()
{
    g_printer.m_printerList.clear();
    CDialog::OnCancel();
}

void CTagwellDlg::OnFieldChanged()
{
}
