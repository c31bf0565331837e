/*
 * Unit tests for the shared helpers: splitting raw report bytes into keyword and printer, the
 * exact keyword table, the box and service titles, and bounded path joining. Output buffers are
 * filled with marker bytes first, so a field left unwritten or overrun shows up.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <string>

#include "paths.h"
#include "report.h"

namespace {

// text is a std::string so that embedded NULs and the exact byte count reach SplitReport.
struct SplitCase {
    const char *name;
    std::string text;  // may hold NULs
    BOOL ok;
    const char *keyword;
    const char *printer;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST(SplitReport, Cases)
{
    const std::string k99 = Repeat('k', 99), p99 = Repeat('p', 99);
    // The split happens at the first underscore, and any later underscores stay in the printer. A
    // NUL ends the text early. A field holds at most 99 bytes; at 100 the whole split returns
    // FALSE with both fields emptied.
    const SplitCase cases[] = {
        {"keyword and printer", "temper_Label Printer 1", TRUE, "temper", "Label Printer 1"},
        {"underscores in name", "busy_my_printer_2", TRUE, "busy", "my_printer_2"},
        {"leading underscore", "_printer", TRUE, "", "printer"},
        {"trailing underscore", "connect_", TRUE, "connect", ""},
        {"no underscore", "temper", TRUE, "temper", ""},
        {"empty", "", TRUE, "", ""},
        {"NUL before underscore", std::string("busy\0_printer", 13), TRUE, "busy", ""},
        {"NUL inside name", std::string("busy_pri\0nter", 13), TRUE, "busy", "pri"},
        {"high bytes pass", "temper_\xb4\xf2\xd3\xa1", TRUE, "temper", "\xb4\xf2\xd3\xa1"},
        {"99-byte keyword", k99 + "_x", TRUE, k99.c_str(), "x"},
        {"100-byte keyword", k99 + "k_x", FALSE, "", ""},
        {"99-byte printer", "usb_" + p99, TRUE, "usb", p99.c_str()},
        {"100-byte printer", "usb_" + p99 + "p", FALSE, "", ""},
        {"100-byte keyword alone", Repeat('k', 100), FALSE, "", ""},
        {"256 bytes without NUL", Repeat('k', 99) + "_" + Repeat('p', 156), FALSE, "", ""},
    };
    for (const SplitCase &c : cases) {
        char keyword[kReportFieldSize];
        char printer[kReportFieldSize];
        // With the X fill, a field SplitReport never terminated cannot pass by chance on leftover
        // zeros.
        memset(keyword, 'X', sizeof keyword);
        memset(printer, 'X', sizeof printer);
        BOOL ok = SplitReport(c.text.data(), (DWORD)c.text.size(), keyword, printer);
        EXPECT_EQ(c.ok, ok) << c.name;
        EXPECT_STREQ(c.keyword, keyword) << c.name;
        EXPECT_STREQ(c.printer, printer) << c.name;
    }
}

// A full 256-byte read has no NUL: the split must stop at the count, and nothing may be
// written past either field.
TEST(SplitReport, StaysInsideBuffers)
{
    // Every byte is 'a' except the underscore at 50, so nothing but the count stops the scan. The
    // printer part is then 256 - 51 = 205 bytes, which is too long.
    char text[kReportMaxBytes + 8];
    memset(text, 'a', sizeof text);
    text[50] = '_';
    // Each guard sits right after its field, so an overrun changes its G bytes.
    struct Fields {
        char keyword[kReportFieldSize];
        char guard1[8];
        char printer[kReportFieldSize];
        char guard2[8];
    } f;
    memset(&f, 'G', sizeof f);
    EXPECT_FALSE(SplitReport(text, kReportMaxBytes, f.keyword, f.printer));
    EXPECT_EQ(0, memcmp(f.guard1, "GGGGGGGG", 8));
    EXPECT_EQ(0, memcmp(f.guard2, "GGGGGGGG", 8));

}

TEST(ReportKeywords, ListIsExact)
{
    static const char *const expected[] = {
        "exit", "devCancel", "cleanReg", "closeNewDev", "newconnect", "newdisconnect",
        "connect", "usb", "addNewDev", "disconnect", "stopByHuman", "normal", "temper",
        "cutter", "carbon", "busy", "adapter", "unlock", "lockopened", "labelmore",
        "labelbox", "labelunkown", "paper", "labelerr", "rfiderr", "rfidInvalid",
        "rfidUnSupport", "dpi", "antifake", "netbusy", "socketSnErr", "poweroff", "height",
    };
    // ASSERT ends the test before the loop can index past either table when the counts differ.
    ASSERT_EQ(sizeof expected / sizeof expected[0], (size_t)kReportKeywordCount);
    for (int i = 0; i < kReportKeywordCount; i++)
        EXPECT_STREQ(expected[i], g_kReportKeywords[i]) << "row " << i + 1;
    EXPECT_STREQ(L"labelunkown", REPORT_WIDE(RK_LABELUNKOWN));
}

TEST(BoxIdentity, TitlesAndLanguageRule)
{
    // Only code page 936 gets its own title. Every other page tried, including 0 and 65001, gets
    // the English one.
    EXPECT_STREQ(L"\u53d1\u73b0\u65b0\u6253\u5370\u673a", NewPrinterTitle(936));
    const UINT english[] = {1252, 950, 932, 65001, 0};
    for (UINT cp : english)
        EXPECT_STREQ(L"Discover new printer", NewPrinterTitle(cp)) << cp;

    WCHAR box[kBoxTitleSize], service[kBoxTitleSize];
    wsprintfW(box, BOX_TITLE_FORMAT, L"LP_1", BOX_VERSION_TEXT);
    // The service's format with an empty prefix must produce exactly the box's title: name, two
    // spaces, version.
    wsprintfW(service, BOX_TITLE_PREFIX_FORMAT, L"", L"LP_1", BOX_VERSION_TEXT);
    EXPECT_STREQ(L"LP_1  V1.3", box);
    EXPECT_STREQ(box, service);
    wsprintfW(box, BOX_TITLE_FORMAT, L"", BOX_VERSION_TEXT);
    EXPECT_STREQ(L"  V1.3", box);
    EXPECT_STREQ(L"velmoKX", BOX_CLASS_NAME);
    EXPECT_STREQ(L"\\\\.\\pipe\\vmKXPipe", REPORT_PIPE_NAME);
}

TEST(Paths, JoinIsBounded)
{
    WCHAR path[MAX_PATH];
    WCHAR folder[MAX_PATH];
    // 247 + 12 = 259 characters, and with the NUL that fills MAX_PATH exactly. The length check
    // confirms that no separator is inserted.
    for (int i = 0; i < 247; i++)
        folder[i] = L'd';
    folder[247] = L'\0';
    EXPECT_TRUE(JoinPath(path, MAX_PATH, folder, L"Notibell.exe")) << "247 + 12 fits";
    EXPECT_EQ(259, lstrlenW(path));
    folder[247] = L'd';
    folder[248] = L'\0';
    // 248 + 12 needs 261 slots, so the join fails and leaves path empty.
    EXPECT_FALSE(JoinPath(path, MAX_PATH, folder, L"Notibell.exe"));
    EXPECT_STREQ(L"", path);
    // The shorter name fits: 248 + 7 = 255.
    EXPECT_TRUE(JoinPath(path, MAX_PATH, folder, L"box.ini"));
}

TEST(Paths, ModuleFolderEndsWithBackslash)
{
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetModuleFolder(folder, MAX_PATH));
    int n = lstrlenW(folder);
    ASSERT_GT(n, 0);
    EXPECT_EQ(L'\\', folder[n - 1]);

    WCHAR tiny[4];
    // Four characters are too few for the module folder, so the call fails and leaves the buffer
    // empty.
    EXPECT_FALSE(GetModuleFolder(tiny, 4));
    EXPECT_STREQ(L"", tiny);
}

}  // namespace
