// The box's reading of box.ini while the service writes a new report into it: real files,
// real profile calls, with the service's writes put between chosen reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "report.h"
#include "report_file.h"

namespace {

// A report the service writes, as it writes it: TYPE, then PRINTER when it has one.
struct Write {
    int afterRead;  // 1-based number of the read it follows; 0 for none
    const WCHAR *type;
    const WCHAR *printer;  // NULL: only TYPE is written
};

WCHAR g_ini[MAX_PATH];
const Write *g_writes;
int g_writeCount;
int g_reads;

void WriteReport(const Write &w)
{
    WritePrivateProfileStringW(REPORT_SECTION, REPORT_KEY_TYPE, w.type, g_ini);
    if (w.printer)
        WritePrivateProfileStringW(REPORT_SECTION, REPORT_KEY_PRINTER, w.printer, g_ini);
}

void ReadAndLetTheServiceWrite(const WCHAR *iniPath, const WCHAR *key, WCHAR *value)
{
    ReadReportValue(iniPath, key, value);
    g_reads++;
    for (int i = 0; i < g_writeCount; i++) {
        if (g_writes[i].afterRead == g_reads)
            WriteReport(g_writes[i]);
    }
}

// box.ini in a folder of its own, gone at the end.
struct IniFolder {
    WCHAR dir[MAX_PATH];
    IniFolder()
    {
        WCHAR temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wsprintfW(dir, L"%sreport file %lu", temp, GetCurrentProcessId());
        CreateDirectoryW(dir, NULL);
        wsprintfW(g_ini, L"%s\\box.ini", dir);
    }
    ~IniFolder()
    {
        DeleteFileW(g_ini);
        RemoveDirectoryW(dir);
    }
};

std::string Utf8(const WCHAR *text)
{
    char out[512];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof(out), NULL, NULL);
    return out;
}

}  // namespace

TEST(ReportFile, ReportWrittenWhileTheBoxReads)
{
    static const Write kNone[] = {{0, L"", NULL}};
    static const Write kBetweenTypeAndPrinter[] = {{1, L"busy", L"LabelB"}};
    static const Write kAfterTheFirstPair[] = {{2, L"busy", L"LabelB"}};
    static const Write kTypeOnly[] = {{1, L"netbusy", NULL}};
    static const Write kTwoReports[] = {{1, L"busy", L"LabelB"}, {5, L"cutter", L"LabelC"}};
    static const Write kEveryPass[] = {{1, L"busy", L"LabelB"}, {5, L"cutter", L"LabelC"},
                                       {9, L"paper", L"LabelD"}};
    static const struct {
        const char *name;
        const Write *writes;
        int writeCount;
        const WCHAR *type;
        const WCHAR *printer;
        int reads;
    } rows[] = {
        {"nothing written", kNone, 0, L"temper", L"LabelA", 4},
        {"new report between TYPE and PRINTER", kBetweenTypeAndPrinter, 1, L"busy", L"LabelB", 8},
        {"new report after the first pair", kAfterTheFirstPair, 1, L"busy", L"LabelB", 8},
        {"TYPE alone written (the old PRINTER stays)", kTypeOnly, 1, L"netbusy", L"LabelA", 8},
        {"two reports, one in each of two passes", kTwoReports, 2, L"cutter", L"LabelC", 12},
        // Never the same twice: the reads stop after three passes with the later pair.
        {"a report in every pass", kEveryPass, 3, L"paper", L"LabelD", 12},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        IniFolder folder;
        WriteReport({0, L"temper", L"LabelA"});
        g_writes = row.writes;
        g_writeCount = row.writeCount;
        g_reads = 0;
        WCHAR type[kReportValueSize] = L"?";
        WCHAR printer[kReportValueSize] = L"?";
        ReadReport(g_ini, type, printer, ReadAndLetTheServiceWrite);
        EXPECT_EQ(Utf8(row.type), Utf8(type));
        EXPECT_EQ(Utf8(row.printer), Utf8(printer));
        EXPECT_EQ(row.reads, g_reads);
    }
}

TEST(ReportFile, MissingFileLongValuesAndTheDefaultReader)
{
    IniFolder folder;
    WCHAR type[kReportValueSize] = L"?";
    WCHAR printer[kReportValueSize] = L"?";
    ReadReport(g_ini, type, printer);
    EXPECT_STREQ(L"", type);
    EXPECT_STREQ(L"", printer);

    std::wstring longName(150, L'P');
    WriteReport({0, L"temper", longName.c_str()});
    ReadReport(g_ini, type, printer);
    EXPECT_STREQ(L"temper", type);
    EXPECT_EQ(longName.substr(0, kReportValueSize - 1), std::wstring(printer));
}
