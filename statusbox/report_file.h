// Reading the report that the service left in box.ini.
#pragma once

#include <windows.h>

// Reads one key of the report section of the file into value (kReportValueSize characters);
// a missing file, section or key gives the empty string.
typedef void (*ReportValueReader)(const WCHAR *iniPath, const WCHAR *key, WCHAR *value);
void ReadReportValue(const WCHAR *iniPath, const WCHAR *key, WCHAR *value);

// Reads TYPE and PRINTER into buffers of kReportValueSize characters each. The service may
// write a new report meanwhile: a pair read the same twice running is taken, after a few
// tries the last pair read.
void ReadReport(const WCHAR *iniPath, WCHAR *type, WCHAR *printer,
                ReportValueReader read = ReadReportValue);
