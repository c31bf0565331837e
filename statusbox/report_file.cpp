/*
 * Reads the report's type and printer keys from its INI file. It rereads them until two reads in a
 * row agree, so a report the service is rewriting is not taken half-written.
 */
#include "report_file.h"

#include <shlwapi.h>

#include "report.h"

namespace {

// At most three rounds, each of four reads.
const int kReportReadTries = 3;

}  // namespace

void ReadReportValue(const WCHAR *iniPath, const WCHAR *key, WCHAR *value)
{
    // GetPrivateProfileStringW truncates values longer than the buffer.
    GetPrivateProfileStringW(REPORT_SECTION, key, L"", value, kReportValueSize, iniPath);
}

void ReadReport(const WCHAR *iniPath, WCHAR *type, WCHAR *printer, ReportValueReader read)
{
    WCHAR checkType[kReportValueSize];
    WCHAR checkPrinter[kReportValueSize];
    for (int i = 0; i < kReportReadTries; i++) {
        read(iniPath, REPORT_KEY_TYPE, type);
        read(iniPath, REPORT_KEY_PRINTER, printer);
        read(iniPath, REPORT_KEY_TYPE, checkType);
        read(iniPath, REPORT_KEY_PRINTER, checkPrinter);
        if (StrCmpW(type, checkType) == 0 && StrCmpW(printer, checkPrinter) == 0)
            return;
    }
    // No round agreed, so the second pair from the last round is kept.
    lstrcpynW(type, checkType, kReportValueSize);
    lstrcpynW(printer, checkPrinter, kReportValueSize);
}
