/*
 * Defines the keyword table in the order of the header's RK_ defines. It also splits one pipe
 * report into a keyword and a printer name, each copied into a zeroed field of fixed size.
 */
#include "report.h"

// There are 33 initializers, one per RK_ define, which matches kReportKeywordCount.
const char *const g_kReportKeywords[kReportKeywordCount] = {
    RK_EXIT,        RK_DEVCANCEL,     RK_CLEANREG,    RK_CLOSENEWDEV, RK_NEWCONNECT,
    RK_NEWDISCONNECT, RK_CONNECT,     RK_USB,         RK_ADDNEWDEV,   RK_DISCONNECT,
    RK_STOPBYHUMAN, RK_NORMAL,        RK_TEMPER,      RK_CUTTER,      RK_CARBON,
    RK_BUSY,        RK_ADAPTER,       RK_UNLOCK,      RK_LOCKOPENED,  RK_LABELMORE,
    RK_LABELBOX,    RK_LABELUNKOWN,   RK_PAPER,       RK_LABELERR,    RK_RFIDERR,
    RK_RFIDINVALID, RK_RFIDUNSUPPORT, RK_DPI,         RK_ANTIFAKE,    RK_NETBUSY,
    RK_SOCKETSNERR, RK_POWEROFF,      RK_HEIGHT,
};

const WCHAR *NewPrinterTitle(UINT codePage)
{
    return IsChineseCodePage(codePage) ? NEW_PRINTER_TITLE_ZH : NEW_PRINTER_TITLE_EN;
}

BOOL SplitReport(const char *text, DWORD cbText, char *keyword, char *printer)
{
    // Zeroing both fields first supplies their terminating NULs, since the copies below add none.
    ZeroMemory(keyword, kReportFieldSize);
    ZeroMemory(printer, kReportFieldSize);

    DWORD length = 0;
    DWORD limit = cbText < kReportMaxBytes ? cbText : kReportMaxBytes;
    while (length < limit && text[length] != '\0')
        length++;

    DWORD split = 0;
    while (split < length && text[split] != '_')
        split++;
    DWORD keywordLength = split;
    // For "busy_P1" the length is 7 and the split is 4, so the keyword has 4 bytes and the printer
    // name 2; without an underscore the printer name stays empty.
    DWORD printerLength = split < length ? length - split - 1 : 0;
    if (keywordLength >= (DWORD)kReportFieldSize || printerLength >= (DWORD)kReportFieldSize)
        return FALSE;

    CopyMemory(keyword, text, keywordLength);
    if (printerLength > 0)
        CopyMemory(printer, text + split + 1, printerLength);
    return TRUE;
}
