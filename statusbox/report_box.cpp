/*
 * Shows one popup for the latest printer report, then runs the program's message loop. wWinMain
 * picks the Chinese or English message table from the ANSI code page. ShowReportBox builds the
 * report file's path in the module's folder, reads the report's type and printer, and looks the
 * type up in the table to get the message and title. It then loads the skin, creates the global
 * box, sets its texts, shows it and sets it to quit on destroy. Any failure before the window
 * exists returns 0, and the program exits without a window.
 */
#include <windows.h>
#include <shlwapi.h>

#include "paths.h"
#include "popup_box.h"
#include "report.h"
#include "report_file.h"
#include "resource.h"

// Globals filled at start-up. The two path buffers are written by ShowReportBox.
UINT g_uCodePage;
WCHAR g_szModuleDir[MAX_PATH];
WCHAR g_szIniPath[MAX_PATH];
WCHAR g_szBoxTitle[kBoxTitleSize];
const WCHAR *g_pszIniFileName = REPORT_FILE_NAME;
const WCHAR *g_pszBoxClassName = BOX_CLASS_NAME;
PopupBox g_PopupBox;

namespace {

// Size of the message buffer. lstrcpynW cuts a longer table text to 255 characters.
const int kMessageSize = 256;
// Size handed to Create for the box.
const int kBoxWidth = 280;
const int kBoxHeight = 80;

// Maps a report type keyword to the text shown in the box.
struct MessageRow {
    const WCHAR *keyword;
    const WCHAR *text;
};

// Keywords the service never writes.
#define BOX_KEYWORD_LABELNONE L"labelnone"
#define BOX_KEYWORD_CONTINUE L"continue"
#define BOX_KEYWORD_UNKOWN L"unkown"

// Searched in order, and the first exact keyword match wins.
const MessageRow kEnglishMessages[] = {
    {REPORT_WIDE(RK_USB), L"Please replug the USB"},
    {REPORT_WIDE(RK_DISCONNECT), L"Printer disconnected"},
    {REPORT_WIDE(RK_CONNECT), L"Printer connected"},
    {REPORT_WIDE(RK_ADDNEWDEV), L"Printer connected"},
    {REPORT_WIDE(RK_STOPBYHUMAN), L"Printer stopped"},
    {REPORT_WIDE(RK_TEMPER), L"Temperature too high"},
    {REPORT_WIDE(RK_CUTTER), L"Cutter is stucked"},
    {REPORT_WIDE(RK_CARBON), L"Please check the carbon"},
    {REPORT_WIDE(RK_BUSY), L"The printer is busy"},
    {REPORT_WIDE(RK_ADAPTER), L"Please check the adapter"},
    {REPORT_WIDE(RK_UNLOCK), L"Please put the label box inside"},
    {REPORT_WIDE(RK_LOCKOPENED), L"The cover opened"},
    {REPORT_WIDE(RK_LABELMORE), L"Paper no more"},
    {REPORT_WIDE(RK_LABELBOX), L"Please check label box"},
    {REPORT_WIDE(RK_LABELUNKOWN), L"Unkown label"},
    {BOX_KEYWORD_LABELNONE, L"Paper no more"},
    {BOX_KEYWORD_CONTINUE, L"Print job resume"},
    {REPORT_WIDE(RK_NEWCONNECT), L"Discover new printer"},
    {REPORT_WIDE(RK_PAPER), L"Paper abnormal"},
    {REPORT_WIDE(RK_LABELERR), L"Label abnormal"},
    {REPORT_WIDE(RK_RFIDERR), L"Write RFID error"},
    {REPORT_WIDE(RK_RFIDINVALID), L"RFID content error"},
    {REPORT_WIDE(RK_RFIDUNSUPPORT), L"RFID unsupport"},
    {REPORT_WIDE(RK_SOCKETSNERR), L"IP error"},
    {REPORT_WIDE(RK_POWEROFF), L"Power low"},
    {REPORT_WIDE(RK_DPI), L"DPI mismatch"},
    {REPORT_WIDE(RK_ANTIFAKE), L"Antifake error"},
    {REPORT_WIDE(RK_NETBUSY), L"Network busy,please wait for a moment."},
    {REPORT_WIDE(RK_HEIGHT), L"Template height too short"},
    {BOX_KEYWORD_UNKOWN, L"Unkown error"},
};

// Holds the same keywords as the English table, with the texts shown under a Chinese code page.
// The new-printer title is passed in separately.
const MessageRow kChineseMessages[] = {
    {REPORT_WIDE(RK_USB), L"请 拔 插 USB 数 据 线"},
    {REPORT_WIDE(RK_DISCONNECT), L"打 印 机 已 断 开"},
    {REPORT_WIDE(RK_CONNECT), L"打 印 机 已 连 接"},
    {REPORT_WIDE(RK_ADDNEWDEV), L"打 印 机 已 连 接"},
    {REPORT_WIDE(RK_STOPBYHUMAN), L"打 印 机 已 暂 停"},
    {REPORT_WIDE(RK_TEMPER), L"打 印 机 温 度 过 高"},
    {REPORT_WIDE(RK_CUTTER), L"切 刀 被 卡 住 了"},
    {REPORT_WIDE(RK_CARBON), L"请 检 查 碳 带"},
    {REPORT_WIDE(RK_BUSY), L"打 印 机 忙"},
    {REPORT_WIDE(RK_ADAPTER), L"请 检 查 适 配 器"},
    {REPORT_WIDE(RK_UNLOCK), L"请 放 入 标 签 盒"},
    {REPORT_WIDE(RK_LOCKOPENED), L"打 印 机 仓 盖 异 常"},
    {REPORT_WIDE(RK_LABELMORE), L"打 印 机 纸 张 不 足"},
    {REPORT_WIDE(RK_LABELBOX), L"请 检 查 标 签 盒"},
    {REPORT_WIDE(RK_LABELUNKOWN), L"标 签 类 型 不 识 别"},
    {BOX_KEYWORD_LABELNONE, L"打 印 机 无 标 签 纸"},
    {BOX_KEYWORD_CONTINUE, L"已 恢 复 打 印 作 业"},
    {REPORT_WIDE(RK_NEWCONNECT), L"请 安 装 驱 动"},
    {REPORT_WIDE(RK_PAPER), L"纸 带 异 常"},
    {REPORT_WIDE(RK_LABELERR), L"标 签 异 常"},
    {REPORT_WIDE(RK_RFIDERR), L"RFID 写 入 失 败"},
    {REPORT_WIDE(RK_RFIDINVALID), L"RFID 格 式 或 内 容 无 效"},
    {REPORT_WIDE(RK_RFIDUNSUPPORT), L"打 印 机 不 支 持 RFID"},
    {REPORT_WIDE(RK_SOCKETSNERR), L"IP 错 误! 请 更 新 IP 地 址"},
    {REPORT_WIDE(RK_POWEROFF), L"打 印 机 电 量 不 足"},
    {REPORT_WIDE(RK_DPI), L"DPI 不 匹 配，请 安 装 对 应 驱 动"},
    {REPORT_WIDE(RK_ANTIFAKE), L"防 伪 电 路 错 误"},
    {REPORT_WIDE(RK_NETBUSY), L"网 络 忙，请 稍 等..."},
    {REPORT_WIDE(RK_HEIGHT), L"模 板 高 度 设 置 过 小"},
    {BOX_KEYWORD_UNKOWN, L"打 印 机 异 常"},
};

// Both tables are walked with this one count. The size assertion below keeps that count valid for
// the Chinese table.
const int kMessageCount = sizeof(kEnglishMessages) / sizeof(kEnglishMessages[0]);
static_assert(kMessageCount == 30, "30 report keywords");
static_assert(sizeof(kChineseMessages) == sizeof(kEnglishMessages), "one row per keyword in both");

// Returns 1 only when the box was created and shown, meaning the message loop has a window to
// serve.
int ShowReportBox(const MessageRow *table, const WCHAR *newPrinterTitle)
{
    // Both buffers are sized as ReadReport requires.
    WCHAR szType[kReportValueSize];
    WCHAR szPrinter[kReportValueSize];
    WCHAR szMessage[kMessageSize];
    BOOL isNewPrinter = FALSE;

    // A folder too long for the report file's path shows nothing.
    if (!GetModuleFolder(g_szModuleDir, MAX_PATH))
        return 0;
    if (!JoinPath(g_szIniPath, MAX_PATH, g_szModuleDir, g_pszIniFileName))
        return 0;

    ReadReport(g_szIniPath, szType, szPrinter);

    const MessageRow *match = NULL;
    for (int i = 0; i < kMessageCount; i++) {
        // StrCmpW is case-sensitive, so the type must equal a keyword exactly.
        if (StrCmpW(szType, table[i].keyword) == 0) {
            match = &table[i];
            break;
        }
    }
    // An unknown type shows no box, and the program then exits.
    if (!match)
        return 0;
    lstrcpynW(szMessage, match->text, kMessageSize);
    // Only a new-printer report takes the fixed title passed in. Every other report formats the
    // printer name into the title.
    if (StrCmpW(match->keyword, REPORT_WIDE(RK_NEWCONNECT)) == 0)
        isNewPrinter = TRUE;

    if (isNewPrinter)
        lstrcpynW(g_szBoxTitle, newPrinterTitle, kBoxTitleSize);
    else
        wsprintfW(g_szBoxTitle, BOX_TITLE_FORMAT, szPrinter, BOX_VERSION_TEXT);

    // The skin is loaded before the window is created, and LoadSkin's result is not checked. Only
    // a failed Create stops the box here.
    g_PopupBox.LoadSkin(MAKEINTRESOURCEW(IDB_SKIN), RGB(0, 0, 0));
    if (!g_PopupBox.Create(g_pszBoxClassName, g_szBoxTitle, kBoxWidth, kBoxHeight))
        return 0;
    // Detail and link are empty. The detail item therefore draws nothing, and a click on the view
    // button opens no link.
    g_PopupBox.SetTexts(szMessage, L"", L"");
    g_PopupBox.ShowAtCorner();
    g_PopupBox.SetQuitOnDestroy(TRUE);
    return 1;
}

}  // namespace

int ShowReportBoxEnglish()
{
    return ShowReportBox(kEnglishMessages, NEW_PRINTER_TITLE_EN);
}

int ShowReportBoxChinese()
{
    return ShowReportBox(kChineseMessages, NEW_PRINTER_TITLE_ZH);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // The ANSI code page is kept globally and decides the language for the whole run.
    g_uCodePage = GetACP();
    // With no box shown there is nothing to wait for, so the program returns at once.
    int shown = IsChineseCodePage(g_uCodePage) ? ShowReportBoxChinese() : ShowReportBoxEnglish();
    if (!shown)
        return 0;

    MSG msg;
    ZeroMemory(&msg, sizeof(msg));
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and both leave the loop. After WM_QUIT,
    // its wParam becomes the exit code.
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
