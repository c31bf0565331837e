// The resources of Watchpost, Notibell and Tagwell as built: each executable is loaded as a
// data file and its resources are read back with FindResourceEx/LoadResource (the version
// block with the version functions), then compared with tables of what each must hold.
//   resources_test WATCHPOST NOTIBELL TAGWELL   (Unix or Windows paths)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <windows.h>

namespace {

// Sentinel language: the lookup then goes through FindResourceW, which picks the language itself,
// and the listing test accepts whichever single language the resource has.
const WORD kAnyLang = 0xFFFF;
const WORD kChinesePrc = 0x0804;
const WORD kEnglishUs = 0x0409;
// Sentinel for the style fields of the expected tables: a field holding it is not compared.
const DWORD kUnchecked = 0xFFFFFFFF;

// kProgramCount serves as the array size and the loop bound, and main requires exactly this many
// path arguments.
enum Program { kWatchpost, kNotibell, kTagwell, kProgramCount };
const char *const kProgramNames[kProgramCount] = { "Watchpost", "Notibell", "Tagwell" };

// Filled by main before any test runs; a module stays null when loading failed, and SetUp reports
// that before each test.
std::wstring g_paths[kProgramCount];
HMODULE g_modules[kProgramCount];

// The first call measures the UTF-8 length and the second writes into the sized string; an empty
// or unconvertible input gives "". Used only to put wide text into gtest messages.
std::string Narrow(const std::wstring &w)
{
    std::string s;
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        s.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    }
    return s;
}

// A Unix path as Wine's Z: drive sees it.
std::wstring DosPath(const char *arg)
{
    // Each byte is widened on its own and slashes become backslashes, so "/tmp/a.exe" becomes
    // "Z:\tmp\a.exe", while "C:\x.exe" passes through unchanged.
    std::wstring path;
    for (const char *p = arg; *p; ++p)
        path += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return arg[0] == '/' ? L"Z:" + path : path;
}

// Integer ids print in decimal, so RT_MENU gives "4" and id 109 gives "109", the same form as the
// keys built from the expected table.
std::string ResName(LPCWSTR name)
{
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : Narrow(name);
}

// The bytes of one resource in one language.
bool ResourceBytes(Program prog, LPCWSTR type, WORD id, WORD lang, std::vector<BYTE> *out)
{
    HMODULE mod = g_modules[prog];
    // With kAnyLang the loader chooses the language; otherwise FindResourceExW needs an exact
    // match, so a resource stored only in another language is not found.
    HRSRC res = lang == kAnyLang ? FindResourceW(mod, MAKEINTRESOURCEW(id), type)
                                 : FindResourceExW(mod, type, MAKEINTRESOURCEW(id), lang);
    if (!res)
        return false;
    HGLOBAL mem = LoadResource(mod, res);
    DWORD size = SizeofResource(mod, res);
    // A failed load or lock returns false and leaves out as it was.
    const BYTE *p = mem ? static_cast<const BYTE *>(LockResource(mem)) : nullptr;
    if (!p)
        return false;
    // The bytes are copied into out, replacing anything it held.
    out->assign(p, p + size);
    return true;
}

// Reads a resource's binary layout with bounds checks; a read past the end clears ok.
class Reader
{
public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit Reader(const std::vector<BYTE> &data) : m_data(data) {}

    // No shown code sets ok back to true, so a whole record can be read and ok checked once
    // afterwards.
    bool ok = true;
    // Public so callers can see the offset; after Skip it may lie past the end, and every later
    // read then fails.
    size_t pos = 0;

    WORD Word()
    {
        WORD v = 0;
        Take(&v, sizeof(v));
        return v;
    }
    DWORD Dword()
    {
        DWORD v = 0;
        Take(&v, sizeof(v));
        return v;
    }
    BYTE Byte()
    {
        BYTE v = 0;
        Take(&v, sizeof(v));
        return v;
    }
    // The 16 bits are read as signed, the form dialog coordinates take.
    short Short() { return static_cast<short>(Word()); }
    std::wstring Sz()
    {
        std::wstring s;
        // Reads UTF-16 units up to and including a 0 terminator; at the end of the data it stops
        // and returns what it has.
        for (WORD c = Word(); ok && c; c = Word())
            s += static_cast<wchar_t>(c);
        return s;
    }
    // A name or an ordinal: "" when absent, "#n" for ordinal n.
    std::wstring SzOrOrd()
    {
        // Decided by the first unit: 0 means an empty field, 0xFFFF is followed by a 16-bit
        // ordinal (0xFFFF then 0x0082 gives "#130"), and anything else is the first character of a
        // zero-terminated string.
        WORD first = Word();
        if (first == 0)
            return L"";
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring s(1, static_cast<wchar_t>(first));
        return s + Sz();
    }
    // Rounds pos up to a multiple of 4, counted from the start of the data: 13 becomes 16, 16
    // stays 16.
    void Align4() { pos = (pos + 3) & ~static_cast<size_t>(3); }
    // Unlike Take, pos moves even when the skip overruns, so it stays past the end.
    void Skip(size_t n)
    {
        if (pos + n > m_data.size())
            ok = false;
        pos += n;
    }

private:
    // When fewer than n bytes remain, nothing is copied and pos is unchanged, so the caller's zero
    // is what it gets back.
    void Take(void *v, size_t n)
    {
        if (pos + n > m_data.size()) {
            ok = false;
            return;
        }
        memcpy(v, &m_data[pos], n);
        pos += n;
    }
    const std::vector<BYTE> &m_data;
};

class ResourcesTest : public ::testing::Test
{
protected:
    // A fatal failure here stops the test body, so no test touches a null module.
    void SetUp() override
    {
        for (int i = 0; i < kProgramCount; ++i)
            ASSERT_NE(g_modules[i], nullptr) << kProgramNames[i] << " not loaded from " << Narrow(g_paths[i]);
    }
};

// Collects "type/name/language" of every resource but the icon images (their group is
// checked on its own).
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD lang, LONG_PTR lp)
{
    // Keys look like "4/109/1033": type, name and language in decimal, or a string name's own
    // text.
    reinterpret_cast<std::vector<std::string> *>(lp)->push_back(ResName(type) + "/" + ResName(name) + "/" +
                                                                 std::to_string(lang));
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE mod, LPCWSTR type, LPWSTR name, LONG_PTR lp)
{
    // The same vector pointer is passed down, so all levels append to one list.
    EnumResourceLanguagesW(mod, type, name, CollectLanguage, lp);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE mod, LPWSTR type, LONG_PTR lp)
{
    // RT_ICON entries are the single images reached through their group, so they are left out here
    // and IconGroups checks them.
    if (type != RT_ICON)
        EnumResourceNamesW(mod, type, CollectName, lp);
    return TRUE;
}

// Every resource of each program, icon images aside (their group is checked below).
TEST_F(ResourcesTest, EachProgramHoldsItsResourcesAndNoOthers)
{
    struct Entry {
        Program prog;
        WORD type;
        WORD id;
        WORD lang;
    };
    // String ids n live in block n / 16 + 1.
    static const Entry want[] = {
        { kWatchpost, 4 /* RT_MENU */, 109, kAnyLang },
        { kWatchpost, 5 /* RT_DIALOG */, 103, kAnyLang },
        { kWatchpost, 6 /* RT_STRING */, 7, kAnyLang },
        { kWatchpost, 9 /* RT_ACCELERATOR */, 109, kAnyLang },
        { kWatchpost, 14 /* RT_GROUP_ICON */, 107, kAnyLang },
        { kWatchpost, 14, 108, kAnyLang },
        { kWatchpost, 24 /* RT_MANIFEST */, 1, kAnyLang },
        { kNotibell, 2 /* RT_BITMAP */, 129, kChinesePrc },
        { kNotibell, 2, 131, kAnyLang },
        { kNotibell, 2, 132, kAnyLang },
        { kNotibell, 14, 130, kAnyLang },
        { kNotibell, 24, 1, kAnyLang },
        { kTagwell, 5, 100, kChinesePrc },
        { kTagwell, 5, 102, kChinesePrc },
        { kTagwell, 6, 7, kChinesePrc },
        { kTagwell, 14, 128, kChinesePrc },
        { kTagwell, 16 /* RT_VERSION */, 1, kChinesePrc },
        { kTagwell, 24, 1, kEnglishUs },
    };
    // For each program the enumerated and the expected resources become sorted key lists, so a
    // missing resource, an extra one or one in another language each shows up as a difference.
    for (int p = 0; p < kProgramCount; ++p) {
        std::vector<std::string> got, expected;
        EnumResourceTypesW(g_modules[p], CollectType, reinterpret_cast<LONG_PTR>(&got));
        for (const Entry &e : want) {
            if (e.prog != p)
                continue;
            // The trailing slash keeps id 7 from matching keys of id 70 in the prefix test below.
            std::string key = std::to_string(e.type) + "/" + std::to_string(e.id) + "/";
            if (e.lang == kAnyLang) {
                // Any one language: none is asked for.
                for (std::string &g : got)
                    if (g.compare(0, key.size(), key) == 0)
                        g = key + "*";
                expected.push_back(key + "*");
            } else {
                // The language is written in decimal, as CollectLanguage writes it.
                expected.push_back(key + std::to_string(e.lang));
            }
        }
        // Sorting makes the comparison independent of enumeration order.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << kProgramNames[p] << " (type/id/language)";
    }
}

// Class names are compared without regard to case, text as whole strings.
struct ExpectedControl {
    const wchar_t *cls;   // class name; an atom of the template is read as its name
    int id;
    const wchar_t *text;  // "#n" for an ordinal
    short x, y, cx, cy;   // x == -1: not checked
    DWORD style;          // kUnchecked: not checked
};

// One extended dialog template: its header fields, an optional font and the controls in template
// order; the template's control count must equal controls.size().
struct ExpectedDialog {
    Program prog;
    WORD id;
    DWORD style, exStyle;  // kUnchecked: not checked
    short x, y, cx, cy;    // cx == -1: not checked
    const wchar_t *caption;
    WORD pointSize;        // 0: font not checked
    const wchar_t *face;
    std::vector<ExpectedControl> controls;
};

// The style bits every expected control carries.
const DWORD kChild = WS_CHILD | WS_VISIBLE;

// Predefined ordinal classes are mapped to names so a control stored by atom matches one stored by
// name: "#130" reads as "Static", any other string passes through unchanged.
std::wstring AtomName(const std::wstring &cls)
{
    static const std::map<std::wstring, std::wstring> names = {
        { L"#128", L"Button" }, { L"#129", L"Edit" },      { L"#130", L"Static" },
        { L"#131", L"ListBox" }, { L"#132", L"ScrollBar" }, { L"#133", L"ComboBox" },
    };
    auto it = names.find(cls);
    return it == names.end() ? cls : it->second;
}

TEST_F(ResourcesTest, DialogTemplates)
{
    // Kept in a named wstring so the pointer taken by c_str in the table below stays valid through
    // the loop.
    const std::wstring instructions =
        L"请选择打印机，然后选择RFID存储区域和编码方式，并填写存储内容，点击打印后，程序将按“文档名称_vmRFID_XXXX”的格式为打印机创建打印任务";
    const ExpectedDialog dialogs[] = {
        { kTagwell, 100, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT, 0, 0, 0, 170, 62,
          L"关于 Tagwell", 9, L"MS Shell Dlg",
          {
              { L"Static", -1, L"#128", 14, 14, 21, 20, kChild | SS_ICON },
              { L"Static", -1, L"Tagwell，1.0 版", 42, 14, 114, 8, kChild | WS_GROUP | SS_NOPREFIX },
              { L"Button", IDOK, L"确定", 113, 41, 50, 14, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON },
          } },
        { kTagwell, 102, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SHELLFONT,
          WS_EX_APPWINDOW, 0, 0, 354, 156, L"RFID打印演示程序", 9, L"MS Shell Dlg",
          {
              { L"Button", IDOK, L"打 印", 112, 80, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP },
              { L"Button", IDCANCEL, L"退 出", 187, 80, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP },
              { L"Static", -1, L"请选择打印机：", 16, 24, 63, 8, kChild | SS_CENTER | WS_GROUP },
              { L"ComboBox", 1000, L"", 77, 23, 253, 30, kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP },
              { L"Static", -1, L"设置RFID编码：", 21, 52, 53, 8, kChild | SS_CENTER | WS_GROUP },
              { L"Edit", 1001, L"", 173, 49, 156, 14, kChild | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL },
              { L"Static", -1, L"--", 111, 51, 8, 8, kChild | SS_CENTER | WS_GROUP },
              { L"ComboBox", 1002, L"", 77, 50, 34, 12, kChild | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP },
              { L"ComboBox", 1003, L"", 119, 50, 43, 12, kChild | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP },
              { L"Static", -1, L"--", 164, 51, 8, 8, kChild | SS_CENTER | WS_GROUP },
              { L"Static", 1006, instructions.c_str(), 21, 110, 315, 37, kChild | SS_LEFT | WS_GROUP },
          } },
        // Only the caption, the text and the button are given for Watchpost's box.
        { kWatchpost, 103, kUnchecked, kUnchecked, 0, 0, -1, -1, L"关于 Watchpost", 0, nullptr,
          {
              { L"Static", -1, L"Watchpost，1.0 版", -1, 0, 0, 0, kUnchecked },
              { L"Button", IDOK, L"确定", -1, 0, 0, 0, kUnchecked },
          } },
    };
    // Every header field is read in template order even when its check is skipped, since each read
    // moves the position the next one needs.
    for (const ExpectedDialog &d : dialogs) {
        std::string where = std::string(kProgramNames[d.prog]) + " dialog " + std::to_string(d.id);
        std::vector<BYTE> data;
        ASSERT_TRUE(ResourceBytes(d.prog, RT_DIALOG, d.id, kAnyLang, &data)) << where;
        Reader r(data);
        // Version 1 followed by 0xFFFF marks the extended format that the whole layout read below
        // assumes.
        EXPECT_EQ(r.Word(), 1) << where << ": extended template version";
        EXPECT_EQ(r.Word(), 0xFFFF) << where << ": extended template signature";
        EXPECT_EQ(r.Dword(), 0u) << where << ": help id";
        DWORD exStyle = r.Dword();
        DWORD style = r.Dword();
        WORD count = r.Word();
        short x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
        // Menu and window class are read as name-or-ordinal; both must be absent.
        std::wstring menu = r.SzOrOrd();
        std::wstring cls = r.SzOrOrd();
        std::wstring caption = r.Sz();
        if (d.style != kUnchecked) {
            EXPECT_EQ(style, d.style) << where << std::hex << ": style 0x" << style;
        }
        if (d.exStyle != kUnchecked) {
            EXPECT_EQ(exStyle, d.exStyle) << where << std::hex << ": extended style 0x" << exStyle;
        }
        if (d.cx != -1) {
            EXPECT_EQ(std::make_tuple(x, y, cx, cy), std::make_tuple(d.x, d.y, d.cx, d.cy)) << where;
        }
        EXPECT_EQ(menu, L"") << where << ": menu";
        EXPECT_EQ(cls, L"") << where << ": window class";
        // The failure message shows the caption converted to UTF-8.
        EXPECT_TRUE(caption == d.caption) << where << ": caption " << Narrow(caption);
        // The font block is present only with DS_SETFONT, and DS_SHELLFONT includes that bit, so
        // dialogs 100 and 102 carry one.
        if (style & DS_SETFONT) {
            WORD points = r.Word(), weight = r.Word();
            BYTE italic = r.Byte(), charset = r.Byte();
            std::wstring face = r.Sz();
            if (d.pointSize) {
                EXPECT_EQ(points, d.pointSize) << where;
                EXPECT_EQ(weight, 0) << where;
                EXPECT_EQ(italic, 0) << where;
                EXPECT_EQ(charset, DEFAULT_CHARSET) << where;
                EXPECT_TRUE(face == d.face) << where << ": font " << Narrow(face);
            }
        } else {
            // Fails when the table expects a font but the template has none.
            EXPECT_EQ(d.pointSize, 0) << where << ": the template sets no font";
        }
        // A mismatch ends the whole test, since the control records could not be paired one to
        // one.
        ASSERT_EQ(count, d.controls.size()) << where << ": controls";
        for (size_t i = 0; i < d.controls.size(); ++i) {
            const ExpectedControl &c = d.controls[i];
            std::string at = where + " control " + std::to_string(i + 1);
            // Each control record starts on a 4-byte boundary from the template's start: a header
            // ending at byte 70 puts the first control at 72.
            r.Align4();
            DWORD help = r.Dword();
            DWORD cExStyle = r.Dword();
            DWORD cStyle = r.Dword();
            short ix = r.Short(), iy = r.Short(), icx = r.Short(), icy = r.Short();
            // The extended format stores the id in 32 bits; the cast lets 0xFFFFFFFF compare equal
            // to -1 in the table.
            int id = static_cast<int>(r.Dword());
            std::wstring icls = AtomName(r.SzOrOrd());
            // Text may be an ordinal, as for the SS_ICON static whose "#128" refers to the icon
            // group of that number.
            std::wstring text = r.SzOrOrd();
            // The word gives the length of the creation data, and that many bytes are skipped.
            r.Skip(r.Word());
            // Stops before comparing fields that were read as zeros past the end.
            ASSERT_TRUE(r.ok) << at << ": template ends early";
            EXPECT_EQ(_wcsicmp(icls.c_str(), c.cls), 0) << at << ": class " << Narrow(icls);
            EXPECT_EQ(id, c.id) << at;
            EXPECT_TRUE(text == c.text) << at << ": text " << Narrow(text);
            // Help id and extended style are checked together with the style, so entries with
            // kUnchecked skip all three.
            if (c.style != kUnchecked) {
                EXPECT_EQ(help, 0u) << at << ": help id";
                EXPECT_EQ(cExStyle, 0u) << at << std::hex << ": extended style 0x" << cExStyle;
                EXPECT_EQ(cStyle, c.style) << at << std::hex << ": style 0x" << cStyle << ", want 0x" << c.style;
            }
            // c.x == -1 leaves position and size unchecked.
            if (c.x != -1) {
                EXPECT_EQ(std::make_tuple(ix, iy, icx, icy), std::make_tuple(c.x, c.y, c.cx, c.cy)) << at;
            }
        }
        // Covers the header and font reads for a template whose control list is empty.
        EXPECT_TRUE(r.ok) << where;
    }
}

// A string block holds 16 counted strings; ids without a row must be absent.
TEST_F(ResourcesTest, StringTables)
{
    struct Row {
        Program prog;
        WORD id;
        WORD lang;
        const wchar_t *text;
    };
    static const Row rows[] = {
        { kWatchpost, 103, kAnyLang, L"Watchpost" },
        { kWatchpost, 109, kAnyLang, L"WATCHPOST" },
        { kTagwell, 101, kChinesePrc, L"关于 Tagwell(&A)..." },
    };
    // Rows are grouped by program and block, so each block is loaded once and all 16 of its slots
    // are checked.
    std::map<std::pair<int, WORD>, std::vector<const Row *>> blocks;
    for (const Row &row : rows)
        blocks[{ row.prog, static_cast<WORD>(row.id / 16 + 1) }].push_back(&row);
    for (const auto &b : blocks) {
        Program prog = static_cast<Program>(b.first.first);
        WORD block = b.first.second;
        std::string where = std::string(kProgramNames[prog]) + " string block " + std::to_string(block);
        std::vector<BYTE> data;
        // The first row's language is used for the whole block, so rows of one block must share
        // it.
        ASSERT_TRUE(ResourceBytes(prog, RT_STRING, block, b.second[0]->lang, &data)) << where;
        Reader r(data);
        for (WORD i = 0; i < 16; ++i) {
            // Slot i of block b holds id (b - 1) * 16 + i, so block 7 covers ids 96 to 111.
            WORD id = static_cast<WORD>((block - 1) * 16 + i);
            std::wstring text;
            // Each slot is a length word then that many UTF-16 units with no terminator; a length
            // of 0 is an empty slot.
            for (WORD n = r.Word(); r.ok && n; --n)
                text += static_cast<wchar_t>(r.Word());
            const wchar_t *want = L"";
            for (const Row *row : b.second)
                if (row->id == id)
                    want = row->text;
            // Slots with no row must be empty, so an extra string in a checked block fails here.
            EXPECT_TRUE(text == want) << where << ": string " << id << " is \"" << Narrow(text) << "\"";
        }
        EXPECT_TRUE(r.ok) << where;
    }
}

// Drops every '&', so "E&xit" reads "Exit"; a doubled "&&" vanishes too.
std::wstring WithoutPrefix(const wchar_t *text)
{
    std::wstring s;
    for (const wchar_t *p = text; *p; ++p)
        if (*p != L'&')
            s += *p;
    return s;
}

TEST_F(ResourcesTest, WatchpostMenuAndAccelerators)
{
    std::vector<BYTE> data;
    ASSERT_TRUE(ResourceBytes(kWatchpost, RT_MENU, 109, kAnyLang, &data));
    // The menu API builds a real menu from the template bytes, so no parser of this file reads it;
    // the menu is destroyed before the accelerator check.
    HMENU menu = LoadMenuIndirectW(data.data());
    ASSERT_NE(menu, nullptr);
    struct Row {
        const wchar_t *popup;
        const wchar_t *item;  // the text starts with this, '&' left out
        UINT command;
    };
    static const Row rows[] = {
        { L"File", L"Exit", 105 },
        { L"Help", L"About", 104 },
    };
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // Bounded by both 2 and the actual count, so a shorter menu fails on the count above without
    // indexing past its end.
    for (int i = 0; i < 2 && i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = L"";
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        EXPECT_TRUE(WithoutPrefix(text) == rows[i].popup) << "menu " << i << ": " << Narrow(text);
        HMENU sub = GetSubMenu(menu, i);
        ASSERT_NE(sub, nullptr) << Narrow(rows[i].popup) << " is no popup";
        ASSERT_EQ(GetMenuItemCount(sub), 1) << Narrow(rows[i].popup);
        GetMenuStringW(sub, 0, text, 64, MF_BYPOSITION);
        // Only a prefix is compared, so text after the expected word is allowed: "About..."
        // matches "About".
        EXPECT_EQ(WithoutPrefix(text).compare(0, wcslen(rows[i].item), rows[i].item), 0)
            << Narrow(rows[i].popup) << " item: " << Narrow(text);
        EXPECT_EQ(GetMenuItemID(sub, 0), rows[i].command) << Narrow(rows[i].popup);
    }
    DestroyMenu(menu);

    // Table entries: flags, key, command, padding; the last carries 0x80.
    ASSERT_TRUE(ResourceBytes(kWatchpost, RT_ACCELERATOR, 109, kAnyLang, &data));
    std::vector<std::tuple<WORD, WORD, WORD>> got;
    Reader r(data);
    bool last = false;
    // Reads until an entry carries 0x80 or the data runs out; a cut-off final entry is dropped.
    while (!last && r.ok) {
        WORD flags = r.Word(), key = r.Word(), command = r.Word();
        r.Word();
        if (!r.ok)
            break;
        last = (flags & 0x80) != 0;
        // The end bit is masked off so flags compare with plain FALT; without FVIRTKEY the key is
        // a character code, not a virtual key.
        got.emplace_back(static_cast<WORD>(flags & ~0x80), key, command);
    }
    std::vector<std::tuple<WORD, WORD, WORD>> want = { { FALT, L'?', 104 }, { FALT, L'/', 104 } };
    EXPECT_EQ(got, want) << "Alt+? and Alt+/ as characters, both command 104";
    // Fails when the data ended before any entry carried the end bit.
    EXPECT_TRUE(last) << "the table has no last entry";
}

// Size in pixels, bits per pixel, and whether the image is stored as PNG; the ordering lets lists
// be sorted before comparison.
struct Image {
    int size;
    int bits;
    bool png;
    bool operator<(const Image &o) const { return std::tie(size, bits, png) < std::tie(o.size, o.bits, o.png); }
    bool operator==(const Image &o) const { return size == o.size && bits == o.bits && png == o.png; }
};

std::ostream &operator<<(std::ostream &os, const Image &i)
{
    return os << i.size << "px/" << i.bits << "bit" << (i.png ? "/png" : "");
}

// Bytes 00 00 01 00 give 256.
DWORD BigEndian(const BYTE *p)
{
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3];
}

TEST_F(ResourcesTest, IconGroups)
{
    struct Row {
        Program prog;
        WORD group;
        std::vector<Image> images;
    };
    const Row rows[] = {
        { kWatchpost, 107, { { 32, 4, false }, { 32, 8, false } } },
        { kWatchpost, 108, { { 32, 4, false }, { 32, 8, false } } },
        { kNotibell, 130, { { 16, 8, false }, { 32, 8, false }, { 48, 8, false } } },
        { kTagwell, 128,
          { { 48, 4, false }, { 32, 4, false }, { 24, 4, false }, { 16, 4, false },
            { 48, 8, false }, { 32, 8, false }, { 24, 8, false }, { 16, 8, false },
            { 256, 32, true },
            { 48, 32, false }, { 32, 32, false }, { 24, 32, false }, { 16, 32, false } } },
    };
    for (const Row &row : rows) {
        std::string where = std::string(kProgramNames[row.prog]) + " icon " + std::to_string(row.group);
        std::vector<BYTE> dir;
        ASSERT_TRUE(ResourceBytes(row.prog, RT_GROUP_ICON, row.group, kAnyLang, &dir)) << where;
        Reader r(dir);
        // The reserved word is skipped unchecked.
        r.Word();
        EXPECT_EQ(r.Word(), 1) << where << ": icon type";
        WORD count = r.Word();
        std::vector<Image> listed, stored;
        // Each directory entry holds width and height bytes, colour count and reserved bytes,
        // planes, bit count, byte size and then the RT_ICON id of the image.
        for (WORD i = 0; i < count && r.ok; ++i) {
            BYTE w = r.Byte(), h = r.Byte();
            r.Byte();
            r.Byte();
            r.Word();
            WORD bits = r.Word();
            r.Dword();
            WORD imageId = r.Word();
            EXPECT_EQ(w, h) << where << " image " << i;
            // A width byte of 0 stands for 256. png is false for now and set from the stored
            // images after the loop.
            listed.push_back({ w ? w : 256, bits, false });
            // The image itself: a PNG, or a DIB of twice the height (colour and mask).
            std::vector<BYTE> img;
            if (!ResourceBytes(row.prog, RT_ICON, imageId, kAnyLang, &img)) {
                ADD_FAILURE() << where << ": image " << imageId << " missing";
                // The remaining entries are still checked.
                continue;
            }
            static const BYTE kPng[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
            // 29 bytes cover the width at offset 16 and the depth and colour type at 24 and 25.
            if (img.size() >= 29 && memcmp(img.data(), kPng, 8) == 0) {
                int depth = img[24], colour = img[25];  // IHDR: RGBA at 8 bits is 32 bits a pixel
                // Colour type 6 has four channels, so depth 8 gives 32 bits; other types keep the
                // depth as it is. A 256-pixel image of that type is recorded as {256, 32, true}.
                stored.push_back({ static_cast<int>(BigEndian(&img[16])), colour == 6 ? depth * 4 : depth, true });
            } else if (img.size() >= sizeof(BITMAPINFOHEADER)) {
                BITMAPINFOHEADER bih;
                memcpy(&bih, img.data(), sizeof(bih));
                // The height counts colour and mask, so a 32-pixel wide image gives 64.
                EXPECT_EQ(bih.biHeight, 2 * bih.biWidth) << where << " image " << imageId;
                stored.push_back({ static_cast<int>(bih.biWidth), bih.biBitCount, false });
            }
        }
        EXPECT_TRUE(r.ok) << where;
        std::vector<Image> want = row.images;
        // The directory cannot tell a PNG apart, so an entry counts as PNG when a stored PNG has
        // its size and bits.
        for (Image &i : listed)
            i.png = std::find(stored.begin(), stored.end(), Image{ i.size, i.bits, true }) != stored.end();
        std::sort(want.begin(), want.end());
        std::sort(listed.begin(), listed.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(listed, want) << where << ": the group's directory";
        // Both the directory and the images must match the same table.
        EXPECT_EQ(stored, want) << where << ": the images";
    }
}

std::wstring VersionString(const std::vector<BYTE> &block, const wchar_t *key)
{
    // Only the string table for language 0x0804, code page 0x04b0 (1200) is queried, the pair the
    // test expects as the one translation.
    std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
    LPVOID value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &len) || !value)
        return L"(none)";
    // Absent keys give "(none)"; a value is cut at its first 0 within the length the query
    // returned.
    return std::wstring(static_cast<const wchar_t *>(value), wcsnlen(static_cast<const wchar_t *>(value), len));
}

TEST_F(ResourcesTest, VersionBlock)
{
    // Only Tagwell has one.
    DWORD handle = 0;
    // A size of 0 means no version resource.
    EXPECT_EQ(GetFileVersionInfoSizeW(g_paths[kWatchpost].c_str(), &handle), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeW(g_paths[kNotibell].c_str(), &handle), 0u);

    DWORD size = GetFileVersionInfoSizeW(g_paths[kTagwell].c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(g_paths[kTagwell].c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID *>(&fixed), &len));
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    struct Field {
        const char *name;
        DWORD got, want;
    };
    const Field fields[] = {
        { "signature", fixed->dwSignature, 0xFEEF04BD },
        { "file version high", fixed->dwFileVersionMS, 0x00010000 },
        { "file version low", fixed->dwFileVersionLS, 0x00000001 },
        { "product version high", fixed->dwProductVersionMS, 0x00010000 },
        { "product version low", fixed->dwProductVersionLS, 0x00000001 },
        { "flags mask", fixed->dwFileFlagsMask, 0x3F },
        { "flags", fixed->dwFileFlags, 0 },
        { "operating system", fixed->dwFileOS, VOS_NT_WINDOWS32 },
        { "file type", fixed->dwFileType, VFT_APP },
        { "subtype", fixed->dwFileSubtype, 0 },
    };
    for (const Field &f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID *>(&translation), &len));
    // 4 bytes are one language word plus one code page word.
    ASSERT_EQ(len, 4u) << "one translation entry";
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    struct Key {
        const wchar_t *key;
        const wchar_t *value;  // "" also stands for a key that is not there
    };
    static const Key keys[] = {
        { L"FileDescription", L"Tagwell" },   { L"FileVersion", L"1.0.0.1" },
        { L"InternalName", L"Tagwell.exe" },  { L"OriginalFilename", L"Tagwell.exe" },
        { L"ProductVersion", L"1.0.0.1" },    { L"CompanyName", L"" },
        { L"LegalCopyright", L"" },           { L"LegalTrademarks", L"" },
        { L"ProductName", L"" },              { L"Comments", L"" },
        { L"PrivateBuild", L"" },             { L"SpecialBuild", L"" },
    };
    for (const Key &k : keys) {
        std::wstring got = VersionString(block, k.key);
        // An expected "" accepts either an empty value or no key at all.
        if (!*k.value && got == L"(none)")
            got.clear();
        EXPECT_TRUE(got == k.value) << Narrow(k.key) << " = " << Narrow(got);
    }
}

// The attributes of the first element NAME after FROM in an XML text, and where it ends;
// npos when there is none.
size_t Element(const std::string &xml, const std::string &name, size_t from, std::map<std::string, std::string> *attrs)
{
    // Cleared first, so a npos result leaves an empty map.
    attrs->clear();
    size_t at = from;
    for (;;) {
        at = xml.find("<" + name, at);
        if (at == std::string::npos)
            return at;
        // The character after the name must end it, so "<assemblyIdentity" is passed over when
        // looking for "assembly".
        char next = at + 1 + name.size() < xml.size() ? xml[at + 1 + name.size()] : '\0';
        if (next == '>' || next == '/' || isspace(static_cast<unsigned char>(next)))
            break;
        at += 1;
    }
    size_t end = xml.find('>', at);
    if (end == std::string::npos)
        return std::string::npos;
    // The tag text between the name and the first '>', from which the attributes are parsed.
    std::string tag = xml.substr(at + 1 + name.size(), end - at - 1 - name.size());
    for (size_t p = 0;;) {
        size_t eq = tag.find('=', p);
        if (eq == std::string::npos)
            break;
        // The key is the word right before '=', with whitespace around '=' allowed: in ` level =
        // "x"` k lands on the last 'l' of "level" and ks on the space before it.
        size_t k = tag.find_last_not_of(" \t\r\n", eq - 1);
        size_t ks = tag.find_last_of(" \t\r\n", k);
        std::string key = tag.substr(ks == std::string::npos ? 0 : ks + 1, k - (ks == std::string::npos ? 0 : ks + 1) + 1);
        size_t q = tag.find_first_of("\"'", eq);
        if (q == std::string::npos)
            break;
        // The value ends at the next quote of the same kind, so a single quote inside double
        // quotes stays in it.
        size_t qe = tag.find(tag[q], q + 1);
        if (qe == std::string::npos)
            break;
        (*attrs)[key] = tag.substr(q + 1, qe - q - 1);
        p = qe + 1;
    }
    // The index just past '>', where the element's content begins; Manifests reads dpiAware's text
    // from there.
    return end + 1;
}

TEST_F(ResourcesTest, Manifests)
{
    // The expected processorArchitecture follows the pointer size of this test's own build.
    const std::string arch = sizeof(void *) == 8 ? "amd64" : "x86";  // the build's own
    for (int p = 0; p < kProgramCount; ++p) {
        std::string where = kProgramNames[p];
        std::vector<BYTE> data;
        ASSERT_TRUE(ResourceBytes(static_cast<Program>(p), RT_MANIFEST, 1, kAnyLang, &data)) << where;
        std::string xml(data.begin(), data.end());
        // A UTF-8 byte order mark is removed before the checks.
        if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0)
            xml.erase(0, 3);
        // With MB_ERR_INVALID_CHARS any invalid sequence makes the count 0.
        EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, xml.data(), static_cast<int>(xml.size()), nullptr, 0), 0)
            << where << ": not UTF-8";
        std::map<std::string, std::string> a;
        ASSERT_NE(Element(xml, "assembly", 0, &a), std::string::npos) << where;
        EXPECT_EQ(a["xmlns"], "urn:schemas-microsoft-com:asm.v1") << where;
        EXPECT_EQ(a["manifestVersion"], "1.0") << where;
        ASSERT_NE(Element(xml, "requestedExecutionLevel", 0, &a), std::string::npos) << where;
        EXPECT_EQ(a["level"], "asInvoker") << where;
        EXPECT_EQ(a["uiAccess"], "false") << where;

        // Each Element call replaces the contents of a, so after the next call it holds dpiAware's
        // attributes.
        size_t dependency = Element(xml, "dependentAssembly", 0, &a);
        size_t dpi = Element(xml, "dpiAware", 0, &a);
        if (p != kTagwell) {
            EXPECT_EQ(dependency, std::string::npos) << where << ": no dependency";
            EXPECT_EQ(dpi, std::string::npos) << where << ": no DPI awareness";
            continue;
        }
        ASSERT_NE(dpi, std::string::npos) << where << ": DPI awareness";
        // Without an xmlns on dpiAware, the one on the first windowsSettings element is used.
        std::string ns = a["xmlns"];
        if (ns.empty() && Element(xml, "windowsSettings", 0, &a) != std::string::npos)
            ns = a["xmlns"];
        EXPECT_EQ(ns, "http://schemas.microsoft.com/SMI/2005/WindowsSettings") << where;
        size_t close = xml.find("</dpiAware>", dpi);
        // The text between the opening and the closing tag; for all-whitespace text both erases
        // leave "".
        std::string value = close == std::string::npos ? "" : xml.substr(dpi, close - dpi);
        value.erase(0, value.find_first_not_of(" \t\r\n"));
        value.erase(value.find_last_not_of(" \t\r\n") + 1);
        EXPECT_EQ(value, "true") << where;

        ASSERT_NE(dependency, std::string::npos) << where << ": the common controls dependency";
        // The search starts after the dependentAssembly opening tag, so the assembly's own
        // assemblyIdentity near the top is not picked.
        ASSERT_NE(Element(xml, "assemblyIdentity", dependency, &a), std::string::npos) << where;
        std::map<std::string, std::string> want = {
            { "type", "win32" },
            { "name", "Microsoft.Windows.Common-Controls" },
            { "version", "6.0.0.0" },
            { "processorArchitecture", arch },
            { "publicKeyToken", "6595b64144ccf1df" },
            { "language", "*" },
        };
        // The whole map is compared, so an extra or missing attribute fails as well.
        EXPECT_EQ(a, want) << where;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed gtest's own flags, so argc counts the program name and
    // the three paths.
    if (argc != 1 + kProgramCount) {
        fprintf(stderr, "usage: resources_test WATCHPOST NOTIBELL TAGWELL\n");
        return 2;
    }
    for (int i = 0; i < kProgramCount; ++i) {
        g_paths[i] = DosPath(argv[1 + i]);
        // Loaded as a data file, its resources can be read without running its code; a failure
        // leaves null, reported by SetUp.
        g_modules[i] = LoadLibraryExW(g_paths[i].c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    int rc = RUN_ALL_TESTS();
    // Modules are freed only after all tests, since every test reads them.
    for (HMODULE m : g_modules)
        if (m)
            FreeLibrary(m);
    return rc;
}
