// CRfidPrinter against the bench's real CUPS queues, with every spooler and GDI call
// recorded by the counting layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convert.h"
#include "gdi_count.h"
#include "rfid_printer.h"
#include "spooler_names.h"

namespace {

// An unset variable and an empty one both come back as an empty string.
std::wstring Env(const wchar_t *name)
{
    const wchar_t *v = _wgetenv(name);
    return v ? v : L"";
}

// The spooler's own list, in its order, as UTF-16.

std::string Narrow(const std::wstring &w)
{
    // Converts to UTF-8 whatever the ANSI code page is; for ASCII names this gives the same bytes
    // as any ANSI conversion.
    return std::string(static_cast<LPCSTR>(CW2A(w.c_str(), CP_UTF8)));
}

class RfidPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the bench queues there is nothing to print to, so the whole fixture is skipped.
        if (Env(L"BENCH_QUEUE_PLAIN").empty())
            GTEST_SKIP() << "needs the bench's CUPS queues (scripts/bench.sh run)";
        // Each test starts from zero counts, no faults and an empty log.
        ResetGdiRecorder();
    }
    CRfidPrinter printer;
};

TEST_F(RfidPrinterTest, ListsQueuesInSpoolerOrderAndAppends)
{
    std::vector<std::wstring> spooler = SpoolerNames();
    ASSERT_GE(spooler.size(), 3u);

    std::vector<std::string> list;
    list.push_back("kept");
    // Called twice on a list that already holds an entry. The checks below expect each call to
    // append the spooler's names after what is there. With three queues that gives 1 + 2 * 3 = 7
    // entries.
    ASSERT_TRUE(printer.GetPrinterList(list));
    ASSERT_TRUE(printer.GetPrinterList(list));
    ASSERT_EQ(list.size(), 1 + 2 * spooler.size());
    EXPECT_EQ(list[0], "kept");
    for (size_t round = 0; round < 2; ++round) {
        for (size_t i = 0; i < spooler.size(); ++i) {
            const std::string &entry = list[1 + round * spooler.size() + i];
            // Each expected entry is the spooler name converted by CW2A with its default ANSI code
            // page.
            EXPECT_EQ(entry, std::string(CW2A(spooler[i].c_str()))) << "round " << round << " entry " << i;
        }
    }
    // Both ASCII queues are there whole, under any code page.
    for (const wchar_t *var : { L"BENCH_QUEUE_PLAIN", L"BENCH_QUEUE_COMMA" }) {
        std::string want = Narrow(Env(var));
        bool found = false;
        for (const std::string &e : list)
            found = found || e == want;
        EXPECT_TRUE(found) << Narrow(var) << " = " << want;
    }
    // Every block the two listings got from the heap was freed again.
    EXPECT_EQ(g_gdiCounts.heapAllocs, g_gdiCounts.heapFrees);
    // Size query, then the real call, each time.
    std::vector<std::wstring> want = { L"EnumPrintersW 6 2 null (null)", L"EnumPrintersW 6 2 buffer (null)" };
    // Two listings, each a size query without a buffer and then the call with one, give four log
    // lines that alternate between the two wanted forms.
    ASSERT_EQ(g_gdiCalls.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(g_gdiCalls[i], want[i % 2]) << "call " << i;
}

TEST_F(RfidPrinterTest, ChineseQueueNameSurvivesOnlyInItsCodePage)
{
    std::wstring chinese = Env(L"BENCH_QUEUE_CHINESE");
    const wchar_t *expectAcp = _wgetenv(L"TAGWELL_EXPECT_ACP");
    if (expectAcp) {
        // When the environment names the expected ANSI code page, the test first checks that the
        // process really runs in it.
        ASSERT_EQ(GetACP(), static_cast<UINT>(_wtoi(expectAcp)));
    }

    std::vector<std::wstring> spooler = SpoolerNames();
    size_t at = spooler.size();
    // The last match wins; at stays equal to size() when the queue is not listed.
    for (size_t i = 0; i < spooler.size(); ++i)
        if (spooler[i] == chinese)
            at = i;
    ASSERT_LT(at, spooler.size()) << "the spooler does not list the Chinese queue";

    std::vector<std::string> list;
    ASSERT_TRUE(printer.GetPrinterList(list));
    // The list starts empty here, so its indices line up with the spooler's.
    ASSERT_EQ(list.size(), spooler.size());
    std::wstring back = static_cast<LPCWSTR>(CA2W(list[at].c_str()));
    // Under code page 936 the name converts both ways. Under any other code page the round trip
    // must change the name but keep one unit per character.
    if (GetACP() == 936) {
        EXPECT_EQ(back, chinese);
    } else {
        EXPECT_NE(back, chinese);
        EXPECT_EQ(back.size(), chinese.size()) << "one substitute per character";
        // The altered name names no printer.
        ResetGdiRecorder();
        EXPECT_FALSE(printer.PrintJob(back.c_str(), L"altered"));
        ASSERT_EQ(g_gdiBoxes.size(), 1u);
        EXPECT_EQ(g_gdiBoxes[0].text, L"创建DC失败");
    }
}

TEST_F(RfidPrinterTest, ListFailuresLeaveTheListAlone)
{
    struct Case {
        const char *name;
        bool failAlloc;
        bool failEnum;
    };
    // The allocation fault hits the first HeapAlloc. The enumeration fault hits the buffer call,
    // when a block is already held, so the balance check covers freeing on that path.
    static const Case cases[] = {
        { "allocation fails", true, false },
        { "second enumeration fails", false, true },
    };
    for (const Case &c : cases) {
        ResetGdiRecorder();
        g_gdiFaults.failHeapAlloc = c.failAlloc;
        g_gdiFaults.failSecondEnum = c.failEnum;
        std::vector<std::string> list = { "a", "b" };
        EXPECT_FALSE(printer.GetPrinterList(list)) << c.name;
        // A failed listing must leave the caller's list exactly as it was, with nothing appended.
        EXPECT_EQ(list, (std::vector<std::string>{ "a", "b" })) << c.name;
        EXPECT_EQ(g_gdiCounts.heapAllocs, g_gdiCounts.heapFrees) << c.name;
        EXPECT_TRUE(g_gdiBoxes.empty()) << c.name;
    }
}

TEST_F(RfidPrinterTest, OnePageWithTwoBlanks)
{
    std::wstring queue = Env(L"BENCH_QUEUE_PLAIN");
    ASSERT_TRUE(printer.PrintJob(queue.c_str(), L"one page"));
    // The full call sequence of a successful job: DC, document, page, a saved DC state with the
    // font selected, two blanks at (100, 0), then restore, font delete, page end, document end and
    // DC delete.
    std::vector<std::wstring> want = {
        L"CreateDCW winspool " + queue + L" null null",
        L"StartDocW 1 one page null null 0",
        L"StartPage",
        L"SaveDC",
        L"CreateFontIndirectW 20 12 400 1 rest-zero",
        L"SelectObject font",
        L"TextOutW 100 0 [  ]",
        L"RestoreDC -1",
        L"DeleteObject font",
        L"EndPage",
        L"EndDoc",
        L"DeleteDC",
    };
    EXPECT_EQ(g_gdiCalls, want);
    EXPECT_TRUE(g_gdiBoxes.empty());
}

TEST_F(RfidPrinterTest, FailuresShowTheirBoxWithoutOwner)
{
    struct Case {
        const char *name;
        const wchar_t *printer;  // NULL: the plain queue
        bool failStartDoc;
        const wchar_t *text;
        std::vector<std::wstring> lastCalls;
    };
    // An unknown or empty name must fail at CreateDCW, so the box is the last call. A refused
    // document shows the box and then still deletes its DC.
    const Case cases[] = {
        { "unknown printer", L"NoSuchQueue", false, L"创建DC失败", { L"MessageBoxW" } },
        { "empty printer name", L"", false, L"创建DC失败", { L"MessageBoxW" } },
        { "document refused", nullptr, true, L"启动打印作业失败", { L"MessageBoxW", L"DeleteDC" } },
    };
    std::wstring plain = Env(L"BENCH_QUEUE_PLAIN");
    for (const Case &c : cases) {
        ResetGdiRecorder();
        g_gdiFaults.failStartDoc = c.failStartDoc;
        EXPECT_FALSE(printer.PrintJob(c.printer ? c.printer : plain.c_str(), L"doc")) << c.name;
        ASSERT_EQ(g_gdiBoxes.size(), 1u) << c.name;
        EXPECT_EQ(g_gdiBoxes[0].owner, nullptr) << c.name;
        EXPECT_EQ(g_gdiBoxes[0].text, c.text) << c.name;
        EXPECT_EQ(g_gdiBoxes[0].caption, L"错误报告") << c.name;
        EXPECT_EQ(g_gdiBoxes[0].type, static_cast<UINT>(MB_OK)) << c.name;
        ASSERT_GE(g_gdiCalls.size(), c.lastCalls.size()) << c.name;
        // Only the tail of the log is compared, because the calls before the failure differ
        // between cases.
        std::vector<std::wstring> tail(g_gdiCalls.end() - c.lastCalls.size(), g_gdiCalls.end());
        EXPECT_EQ(tail, c.lastCalls) << c.name;
        // Every DC created on the failing path must be deleted again.
        EXPECT_EQ(g_gdiCounts.dcsCreated, g_gdiCounts.dcsDeleted) << c.name;
    }
}

TEST_F(RfidPrinterTest, NoDeviceContextOrFontLeftAfterManyJobs)
{
    std::wstring plain = Env(L"BENCH_QUEUE_PLAIN");
    int ok = 0;
    // A hundred good jobs and twenty with an unknown queue. Failed creations are not counted, so
    // exactly 100 DCs and fonts must be made and freed, and each failure must leave one box.
    for (int i = 0; i < 100; ++i)
        ok += printer.PrintJob(plain.c_str(), L"leak check") ? 1 : 0;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(printer.PrintJob(L"NoSuchQueue", L"leak check"));
    EXPECT_EQ(ok, 100);
    EXPECT_EQ(g_gdiCounts.dcsCreated, 100);
    EXPECT_EQ(g_gdiCounts.dcsDeleted, 100);
    EXPECT_EQ(g_gdiCounts.fontsCreated, 100);
    EXPECT_EQ(g_gdiCounts.fontsDeleted, 100);
    EXPECT_EQ(g_gdiBoxes.size(), 20u);
}

}  // namespace
