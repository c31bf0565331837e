#include "watchpost.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>

#include "paths.h"
#include "report.h"

namespace {

enum ReportAction {
    kActionStop,          // close every box, then the service stops
    kActionPurge,         // purge the printer's queue
    kActionCleanRegistry, // delete the comma-named printer keys
    kActionCloseNotice,   // close the new-printer notice
    kActionNotice,        // open the new-printer notice unless one is open
    kActionCloseBox,      // close the printer's box
    kActionBox,           // close the printer's box, write TYPE and PRINTER, start the box
    kActionNewPrinterBox, // hand the printer to the spool worker, then as kActionBox
    kActionTypeOnlyBox,   // close the printer's box, write TYPE only, start the box
};

struct ReportRow {
    const char *keyword;
    const WCHAR *type;  // the value written under TYPE
    ReportAction action;
};

#define ROW(keyword, action) {keyword, REPORT_WIDE(keyword), action}

// Compared in this order, case-sensitively.
const ReportRow kReportTable[] = {
    ROW(RK_EXIT, kActionStop),
    ROW(RK_DEVCANCEL, kActionPurge),
    ROW(RK_CLEANREG, kActionCleanRegistry),
    ROW(RK_CLOSENEWDEV, kActionCloseNotice),
    ROW(RK_NEWCONNECT, kActionNotice),
    ROW(RK_NEWDISCONNECT, kActionCloseNotice),
    ROW(RK_CONNECT, kActionBox),
    ROW(RK_USB, kActionBox),
    ROW(RK_ADDNEWDEV, kActionNewPrinterBox),
    ROW(RK_DISCONNECT, kActionBox),
    ROW(RK_STOPBYHUMAN, kActionBox),
    ROW(RK_NORMAL, kActionCloseBox),
    ROW(RK_TEMPER, kActionBox),
    ROW(RK_CUTTER, kActionBox),
    ROW(RK_CARBON, kActionBox),
    ROW(RK_BUSY, kActionBox),
    ROW(RK_ADAPTER, kActionBox),
    ROW(RK_UNLOCK, kActionBox),
    ROW(RK_LOCKOPENED, kActionBox),
    ROW(RK_LABELMORE, kActionBox),
    ROW(RK_LABELBOX, kActionBox),
    ROW(RK_LABELUNKOWN, kActionBox),
    ROW(RK_PAPER, kActionBox),
    ROW(RK_LABELERR, kActionBox),
    ROW(RK_RFIDERR, kActionBox),
    ROW(RK_RFIDINVALID, kActionBox),
    ROW(RK_RFIDUNSUPPORT, kActionBox),
    ROW(RK_DPI, kActionBox),
    ROW(RK_ANTIFAKE, kActionTypeOnlyBox),
    ROW(RK_NETBUSY, kActionTypeOnlyBox),
    ROW(RK_SOCKETSNERR, kActionTypeOnlyBox),
    ROW(RK_POWEROFF, kActionTypeOnlyBox),
    ROW(RK_HEIGHT, kActionTypeOnlyBox),
};

#undef ROW

static_assert(sizeof kReportTable / sizeof kReportTable[0] == kReportKeywordCount,
              "one row per report keyword");

const ReportRow *FindRow(const char *keyword)
{
    for (const ReportRow &row : kReportTable) {
        if (strcmp(row.keyword, keyword) == 0)
            return &row;
    }
    return NULL;
}

// Nothing is written when the folder left no room for the file name.
void WriteReport(const WCHAR *key, const WCHAR *value)
{
    if (g_szIniPath[0])
        WritePrivateProfileStringW(REPORT_SECTION, key, value, g_szIniPath);
}

void ShowBox(const ReportRow &row, const WCHAR *printer)
{
    WriteReport(REPORT_KEY_TYPE, row.type);
    if (row.action != kActionTypeOnlyBox)
        WriteReport(REPORT_KEY_PRINTER, printer);
    LaunchProgram(g_szModuleDir, NOTIBELL_FILE_NAME);
}

}  // namespace

void LaunchProgram(const WCHAR *folder, const WCHAR *fileName)
{
    WCHAR szPath[kPathSize];
    if (!folder[0] || !JoinPath(szPath, kPathSize, folder, fileName))
        return;
    if (!PathFileExistsW(szPath))
        return;

    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof sei);
    sei.cbSize = sizeof sei;
    // No failure of the service is ever shown.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = NULL;
    sei.lpVerb = NULL;
    sei.lpFile = fileName;
    sei.lpParameters = NULL;
    sei.lpDirectory = folder;
    sei.nShow = SW_SHOW;
    ShellExecuteExW(&sei);
    if (sei.hProcess)
        CloseHandle(sei.hProcess);
}

BOOL DispatchReport(const char *keyword, const WCHAR *printer, const WCHAR *boxTitle,
                    const WCHAR *newPrinterTitle, HANDLE hWait)
{
    const ReportRow *row = FindRow(keyword);
    if (!row)
        return FALSE;

    switch (row->action) {
    case kActionStop:
        CloseStatusBoxes(NULL, hWait);
        return TRUE;
    case kActionPurge:
        PurgePrinterQueue(printer);
        break;
    case kActionCleanRegistry:
        CleanPrinterRegistry();
        break;
    case kActionCloseNotice:
        CloseStatusBoxes(newPrinterTitle, hWait);
        break;
    case kActionNotice:
        g_hBoxWnd = FindWindowW(BOX_CLASS_NAME, newPrinterTitle);
        if (!g_hBoxWnd) {
            WriteReport(REPORT_KEY_TYPE, row->type);
            LaunchProgram(g_szModuleDir, NOTIBELL_FILE_NAME);
        }
        break;
    case kActionCloseBox:
        CloseStatusBoxes(boxTitle, hWait);
        break;
    case kActionNewPrinterBox:
        HandOverNewPrinter(printer);
        CloseStatusBoxes(boxTitle, hWait);
        ShowBox(*row, printer);
        break;
    case kActionBox:
    case kActionTypeOnlyBox:
        CloseStatusBoxes(boxTitle, hWait);
        ShowBox(*row, printer);
        break;
    }
    return FALSE;
}
