// Shared vocabulary of the service and the status box: the report pipe, the report
// keywords, the report file and the box identity.
#pragma once

#include <windows.h>

// Makes L"..." of a narrow literal macro, so both programs spell a keyword once.
#define REPORT_WIDE_(s) L##s
#define REPORT_WIDE(s) REPORT_WIDE_(s)

// Report pipe and the status report on it.
#define REPORT_PIPE_NAME L"\\\\.\\pipe\\vmKXPipe"
const DWORD kReportMaxBytes = 256;  // one message; a longer one is dropped
const int kReportFieldSize = 100;   // keyword or printer name, NUL included

// The report keywords the service knows, in the order it compares them.
#define RK_EXIT "exit"
#define RK_DEVCANCEL "devCancel"
#define RK_CLEANREG "cleanReg"
#define RK_CLOSENEWDEV "closeNewDev"
#define RK_NEWCONNECT "newconnect"
#define RK_NEWDISCONNECT "newdisconnect"
#define RK_CONNECT "connect"
#define RK_USB "usb"
#define RK_ADDNEWDEV "addNewDev"
#define RK_DISCONNECT "disconnect"
#define RK_STOPBYHUMAN "stopByHuman"
#define RK_NORMAL "normal"
#define RK_TEMPER "temper"
#define RK_CUTTER "cutter"
#define RK_CARBON "carbon"
#define RK_BUSY "busy"
#define RK_ADAPTER "adapter"
#define RK_UNLOCK "unlock"
#define RK_LOCKOPENED "lockopened"
#define RK_LABELMORE "labelmore"
#define RK_LABELBOX "labelbox"
#define RK_LABELUNKOWN "labelunkown"
#define RK_PAPER "paper"
#define RK_LABELERR "labelerr"
#define RK_RFIDERR "rfiderr"
#define RK_RFIDINVALID "rfidInvalid"
#define RK_RFIDUNSUPPORT "rfidUnSupport"
#define RK_DPI "dpi"
#define RK_ANTIFAKE "antifake"
#define RK_NETBUSY "netbusy"
#define RK_SOCKETSNERR "socketSnErr"
#define RK_POWEROFF "poweroff"
#define RK_HEIGHT "height"

const int kReportKeywordCount = 33;
extern const char *const g_kReportKeywords[kReportKeywordCount];

// Report file beside the programs.
#define REPORT_FILE_NAME L"box.ini"
#define REPORT_SECTION L"REPORT"
#define REPORT_KEY_TYPE L"TYPE"
#define REPORT_KEY_PRINTER L"PRINTER"
const int kReportValueSize = 100;  // what the box reads of each key, NUL included

// Box identity: the window class and the title rules by which the service finds a box.
#define BOX_CLASS_NAME L"velmoKX"
#define BOX_VERSION_TEXT L"V1.3"
#define BOX_TITLE_FORMAT L"%s  %s"           // printer name, version
#define BOX_TITLE_PREFIX_FORMAT L"%s%s  %s"  // prefix, printer name, version
#define NEW_PRINTER_TITLE_ZH L"\x53d1\x73b0\x65b0\x6253\x5370\x673a"  // 发现新打印机
#define NEW_PRINTER_TITLE_EN L"Discover new printer"
const UINT kChineseCodePage = 936;
const int kBoxTitleSize = MAX_PATH;

// Chinese texts when the ANSI code page is 936, English otherwise.
inline BOOL IsChineseCodePage(UINT codePage) { return codePage == kChineseCodePage; }
const WCHAR *NewPrinterTitle(UINT codePage);

// Splits one status report: the keyword before the first underscore, the printer name
// after it. The text ends at its first NUL or after cbText bytes (at most 256 are
// looked at). keyword and printer each hold kReportFieldSize bytes and are always
// NUL-terminated. A field longer than 99 bytes makes the whole report void: both
// come back empty and the result is FALSE, so a cut printer name never reaches an action.
BOOL SplitReport(const char *text, DWORD cbText, char *keyword, char *printer);
