// Pins the pixels of the skin bitmaps and the image directories of the icons, as committed in the
// source tree and as embedded by the resource compiler.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Channels run from 0 to 255 and are filled from 32-bit DIB pixels.
struct Rgb {
    int r, g, b;
};

// EXPECT_EQ and EXPECT_NE need these operators. PrintTo, found by argument lookup, lets gtest
// print an Rgb in failure messages.
bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool operator!=(Rgb a, Rgb b) { return !(a == b); }

std::string Str(Rgb c)
{
    char buf[48];
    snprintf(buf, sizeof buf, "RGB(%d, %d, %d)", c.r, c.g, c.b);
    return buf;
}

void PrintTo(Rgb c, std::ostream* os) { *os << Str(c); }

// Sums the channels, giving 0 to 765. Used to check that the gradient rows grow lighter.
int Brightness(Rgb c) { return c.r + c.g + c.b; }

// Sum of the absolute channel differences. For example, (242, 247, 249) against white gives 13 + 8
// + 6 = 27.
int Distance(Rgb a, Rgb b) { return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b); }

// The same values as the skin key colour in the draw code.
const Rgb kKey = {255, 0, 255};
const Rgb kWhite = {255, 255, 255};
const Rgb kBorder129 = {29, 70, 91};
const Rgb kNearWhite129 = {242, 247, 249};

// Skin layout shared by all three skins.
const int kFrameW = 80, kFrameH = 60;
// The close strip starts at row 60 with three 40x18 cells. The view strip starts at row 80 with
// three 50x20 cells. These are the rows the draw code reads buttons from.
const int kCloseRow = 60, kCloseW = 40, kCloseH = 18;
const int kViewRow = 80, kViewW = 50, kViewH = 20;

// Builds a Windows path under ASSETS_SOURCE_DIR by turning slashes into backslashes and widening
// each byte. For example, directory /src with "a/b.bmp" gives Z:\src\a\b.bmp.
std::wstring SourcePath(const char* relative)
{
    std::string path = std::string(ASSETS_SOURCE_DIR) + "/" + relative;
    std::wstring wide;
    if (!path.empty() && path[0] == '/')
        wide = L"Z:";  // a unix path, seen through Wine's root drive
    for (char ch : path)
        wide += ch == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(ch));
    return wide;
}

// bits is the stored depth. px runs row by row from the top, width pixels per row.
struct Pixels {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<Rgb> px;
    Rgb At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Reads a DIB section (top-down view) and its stored depth; frees the bitmap.
bool TakePixels(HBITMAP bmp, Pixels* out)
{
    if (!bmp)
        return false;
    bool ok = false;
    DIBSECTION ds = {};
    // GetObjectW fills a whole DIBSECTION only for a DIB section, so any other bitmap fails here.
    if (GetObjectW(bmp, sizeof ds, &ds) == sizeof ds) {
        out->width = ds.dsBm.bmWidth;
        out->height = ds.dsBm.bmHeight;
        out->bits = ds.dsBmih.biBitCount;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = out->width;
        // A negative height asks GetDIBits for top-down rows, so px[0] is the top-left pixel.
        bi.bmiHeader.biHeight = -out->height;
        bi.bmiHeader.biPlanes = 1;
        // 32-bit BI_RGB output gives one DWORD per pixel with no row padding, whatever depth is
        // stored.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> raw(static_cast<size_t>(out->width) * out->height);
        HDC screen = GetDC(nullptr);
        // The read succeeds only if every row converts.
        int rows = GetDIBits(screen, bmp, 0, out->height, raw.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows == out->height) {
            out->px.clear();
            // Each DWORD holds red in bits 16-23, green in bits 8-15 and blue in the low byte.
            for (DWORD v : raw)
                out->px.push_back({static_cast<int>((v >> 16) & 0xFF),
                                   static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
            ok = true;
        }
    }
    // The bitmap is freed on every path past the NULL check, on success or failure.
    DeleteObject(bmp);
    return ok;
}

bool LoadSkinFile(const char* relative, Pixels* out)
{
    std::wstring path = SourcePath(relative);
    // LR_CREATEDIBSECTION yields a DIB section, so TakePixels accepts it and sees the file's own
    // depth.
    HANDLE h = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                          LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    return TakePixels(static_cast<HBITMAP>(h), out);
}

bool LoadSkinResource(int id, Pixels* out)
{
    // Loads from the test executable itself, which must embed the bitmaps under these ids.
    HANDLE h = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                          LR_CREATEDIBSECTION);
    return TakePixels(static_cast<HBITMAP>(h), out);
}

struct SkinCase {
    const char* name;
    const char* file;
    int id;
    int height;
};

// All three skins are 150 wide, as checked below. Skin 129 stops at 80 rows, while the others add
// the 20-row view strip at row 80.
const SkinCase kSkins[] = {
    {"skin129", "statusbox/res/skin129.bmp", 129, 80},
    {"skin131", "statusbox/res/skin131.bmp", 131, 100},
    {"skin132", "statusbox/res/skin132.bmp", 132, 100},
};

// Uses EXPECT rather than ASSERT, since a gtest ASSERT cannot appear in a function that returns a
// value. A failed load returns an empty Pixels.
Pixels Skin(const SkinCase& c)
{
    Pixels p;
    EXPECT_TRUE(LoadSkinFile(c.file, &p)) << c.name;
    return p;
}

// Every pixel of the rectangle [x0, x1) x [y0, y1) has the colour; reports the first that does not.
void ExpectRegion(const Pixels& p, const char* name, int x0, int y0, int x1, int y1, Rgb colour)
{
    // Scans row by row and stops at the first mismatch, so a bad region gives one failure rather
    // than one per pixel.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.At(x, y) != colour) {
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << Str(p.At(x, y))
                              << ", expected " << Str(colour);
                return;
            }
}

// The 2-pixel-thick white cross of a close-box cell, relative to the cell.
const POINT kCrossPixels[] = {{16, 5}, {17, 5}, {22, 5}, {23, 5}, {18, 7}, {21, 7},
                              {19, 8}, {20, 8}, {19, 9}, {20, 9}, {16, 12}, {23, 12}};
// Inside the cell but off the cross.
const POINT kCellFillPixels[] = {{2, 2}, {19, 5}, {5, 8}, {34, 8}, {19, 12}, {37, 15}};

// For each skin, the file and the embedded resource must share size and 24-bit depth, and must
// agree pixel by pixel. Only the first differing index is reported.
TEST(Skins, FileAndResourceAre24BitAndAlike)
{
    for (const SkinCase& c : kSkins) {
        Pixels file, res;
        ASSERT_TRUE(LoadSkinFile(c.file, &file)) << c.name;
        ASSERT_TRUE(LoadSkinResource(c.id, &res)) << c.name;
        EXPECT_EQ(150, file.width) << c.name;
        EXPECT_EQ(c.height, file.height) << c.name;
        EXPECT_EQ(24, file.bits) << c.name;
        EXPECT_EQ(24, res.bits) << c.name;
        ASSERT_EQ(file.width, res.width) << c.name;
        ASSERT_EQ(file.height, res.height) << c.name;
        // Index i is y * width + x, counted from the top.
        for (size_t i = 0; i < file.px.size(); ++i)
            if (file.px[i] != res.px[i]) {
                ADD_FAILURE() << c.name << ": resource differs from file at pixel " << i;
                break;
            }
    }
}

// The key colour must fill every area the popup never copies, and must be absent from the close
// cells.
TEST(Skins, KeyColourWhereNothingIsDrawn)
{
    struct Region {
        const char* name;
        int x0, y0, x1, y1;
    };
    // The regions are the four single corner pixels of the frame, x 80 to 149 beside the frame, x
    // 120 to 149 beside the close cells, and rows 78 to 79, where 60 + 18 = 78.
    static const Region kRegions[] = {
        {"frame corner top-left", 0, 0, 1, 1},
        {"frame corner top-right", kFrameW - 1, 0, kFrameW, 1},
        {"frame corner bottom-left", 0, kFrameH - 1, 1, kFrameH},
        {"frame corner bottom-right", kFrameW - 1, kFrameH - 1, kFrameW, kFrameH},
        {"right of the frame", kFrameW, 0, 150, kFrameH},
        {"right of the close cells", 3 * kCloseW, kCloseRow, 150, kCloseRow + kCloseH},
        {"rows 78-79", 0, kCloseRow + kCloseH, 150, kViewRow},
    };
    for (const SkinCase& c : kSkins) {
        Pixels p = Skin(c);
        ASSERT_EQ(c.height, p.height) << c.name;
        for (const Region& r : kRegions) {
            std::string name = std::string(c.name) + " " + r.name;
            ExpectRegion(p, name.c_str(), r.x0, r.y0, r.x1, r.y1, kKey);
        }
        // Only the four outermost corner pixels of the frame are keyed.
        int keyed = 0;
        // The four corners were already found keyed above. A count of exactly 4 means no other
        // frame pixel has the key.
        for (int y = 0; y < kFrameH; ++y)
            for (int x = 0; x < kFrameW; ++x)
                keyed += p.At(x, y) == kKey;
        EXPECT_EQ(4, keyed) << c.name;
        // Buttons are copied with a plain BitBlt, so a key pixel here would show on screen as that
        // colour.
        for (int y = kCloseRow; y < kCloseRow + kCloseH; ++y)
            for (int x = 0; x < 3 * kCloseW; ++x)
                ASSERT_NE(kKey, p.At(x, y)) << c.name << " close cell pixel " << x << ", " << y;
    }
}

// The border colour is taken at (1, 0), skipping the keyed corners. Each edge is checked from its
// pixel 1 up to one short of its end.
TEST(Skins, FrameBorderIsOneColour)
{
    for (const SkinCase& c : kSkins) {
        Pixels p = Skin(c);
        Rgb border = p.At(1, 0);
        ExpectRegion(p, c.name, 1, 0, kFrameW - 1, 1, border);
        ExpectRegion(p, c.name, 1, kFrameH - 1, kFrameW - 1, kFrameH, border);
        ExpectRegion(p, c.name, 0, 1, 1, kFrameH - 1, border);
        ExpectRegion(p, c.name, kFrameW - 1, 1, kFrameW, kFrameH - 1, border);
        // The first interior pixel and one in the body must differ from the border.
        EXPECT_NE(border, p.At(1, 1)) << c.name;
        EXPECT_NE(border, p.At(40, 45)) << c.name;
    }
}

// Each of the three close cells needs a one-colour, one-pixel outline, a white cross at fixed
// offsets, and a fill elsewhere that is neither white nor the outline colour.
TEST(Skins, CloseBoxCells)
{
    for (const SkinCase& c : kSkins) {
        Pixels p = Skin(c);
        for (int cell = 0; cell < 3; ++cell) {
            // Cell n starts at x = 40n. For example, cell 2 spans x 80 to 119.
            int x0 = cell * kCloseW, y0 = kCloseRow;
            std::string name = std::string(c.name) + " close cell " + std::to_string(cell);
            Rgb edge = p.At(x0, y0);
            ExpectRegion(p, name.c_str(), x0, y0, x0 + kCloseW, y0 + 1, edge);
            ExpectRegion(p, name.c_str(), x0, y0 + kCloseH - 1, x0 + kCloseW, y0 + kCloseH, edge);
            ExpectRegion(p, name.c_str(), x0, y0, x0 + 1, y0 + kCloseH, edge);
            ExpectRegion(p, name.c_str(), x0 + kCloseW - 1, y0, x0 + kCloseW, y0 + kCloseH, edge);
            for (const POINT& pt : kCrossPixels)
                EXPECT_EQ(kWhite, p.At(x0 + pt.x, y0 + pt.y))
                    << name << " cross at " << pt.x << ", " << pt.y;
            for (const POINT& pt : kCellFillPixels) {
                Rgb fill = p.At(x0 + pt.x, y0 + pt.y);
                EXPECT_NE(kWhite, fill) << name << " fill at " << pt.x << ", " << pt.y;
                EXPECT_NE(edge, fill) << name << " fill at " << pt.x << ", " << pt.y;
            }
        }
    }
}

// Pins the exact colours of skin 129: the border on all four sides, plain near-white in rows 23 to
// 29 and 32 to 58, and a two-row rule across x 25 to 54 in rows 30 and 31.
TEST(Skin129, PinnedPixels)
{
    Pixels p = Skin(kSkins[0]);
    ASSERT_EQ(80, p.height);
    const Rgb lightBlue = {178, 214, 236};
    struct Region {
        const char* name;
        int x0, y0, x1, y1;
        Rgb colour;
    };
    const Region regions[] = {
        {"top border", 1, 0, 79, 1, kBorder129},
        {"bottom border", 1, 59, 79, 60, kBorder129},
        {"left border", 0, 1, 1, 59, kBorder129},
        {"right border", 79, 1, 80, 59, kBorder129},
        {"gradient end, row 23", 1, 23, 79, 24, kNearWhite129},
        {"rows 24-29", 1, 24, 79, 30, kNearWhite129},
        {"rule, row 30 middle", 25, 30, 55, 31, lightBlue},
        {"rule, row 31 middle", 25, 31, 55, 32, kWhite},
        {"below the rule", 1, 32, 79, 59, kNearWhite129},
    };
    for (const Region& r : regions)
        ExpectRegion(p, r.name, r.x0, r.y0, r.x1, r.y1, r.colour);
}

// Row 1 must be a mid blue, with blue over 150, under 240 and more than 60 above red. Rows 2 to 23
// must each be brighter than the row above and even across x 1 to 78.
TEST(Skin129, GradientAndRuleFade)
{
    Pixels p = Skin(kSkins[0]);
    Rgb top = p.At(40, 1);
    EXPECT_GT(top.b, top.r + 60) << "row 1 is mid blue: " << Str(top);
    EXPECT_GT(top.b, 150) << Str(top);
    EXPECT_LT(top.b, 240) << Str(top);
    for (int y = 2; y <= 23; ++y) {
        EXPECT_GT(Brightness(p.At(40, y)), Brightness(p.At(40, y - 1))) << "gradient row " << y;
        ExpectRegion(p, "gradient row is even", 1, y, 79, y + 1, p.At(40, y));
    }
    // Each rule row must start within 12 of near-white at x 1. Its distance from near-white must
    // never fall from x 1 to 39, and it must mirror about the centre, so column x equals column 79
    // - x.
    for (int y = 30; y <= 31; ++y) {
        EXPECT_LE(Distance(p.At(1, y), kNearWhite129), 12) << "rule row " << y << " at its edge";
        for (int x = 2; x <= 39; ++x) {
            EXPECT_GE(Distance(p.At(x, y), kNearWhite129), Distance(p.At(x - 1, y), kNearWhite129))
                << "rule row " << y << " column " << x;
            EXPECT_EQ(p.At(x, y), p.At(79 - x, y)) << "rule row " << y << " symmetric at " << x;
        }
    }
}

// Samples each cell at (5, 8) inside it against loose channel ranges. Cell order is normal, hover,
// pressed, the same column order DrawButtonItem reads.
TEST(Skin129, CloseBoxStates)
{
    Pixels p = Skin(kSkins[0]);
    struct State {
        const char* name;
        int rMin, rMax, gMin, gMax, bMin, bMax;
    };
    static const State kStates[] = {
        {"normal, blue", 0, 140, 80, 200, 150, 255},
        {"hover, bright orange-red", 220, 255, 40, 130, 0, 80},
        {"pressed, dull dark red", 100, 170, 0, 70, 0, 70},
    };
    for (int cell = 0; cell < 3; ++cell) {
        const State& s = kStates[cell];
        Rgb c = p.At(cell * kCloseW + 5, kCloseRow + 8);
        EXPECT_TRUE(c.r >= s.rMin && c.r <= s.rMax && c.g >= s.gMin && c.g <= s.gMax &&
                    c.b >= s.bMin && c.b <= s.bMax)
            << s.name << ": " << Str(c);
    }
    // The normal cell is a vertical gradient.
    EXPECT_NE(p.At(5, kCloseRow + 1), p.At(5, kCloseRow + kCloseH - 2));
}

// Only skins taller than 80 rows carry the view strip, so skin 129 is skipped.
TEST(Skins, ViewButtonRow)
{
    for (const SkinCase& c : kSkins) {
        if (c.height <= kViewRow)
            continue;
        Pixels p = Skin(c);
        ASSERT_EQ(kViewRow + kViewH, p.height) << c.name;
        // The plain background colour is taken at (1, 81) and assumed for every cell.
        Rgb plain = p.At(1, kViewRow + 1);
        Rgb ink[3] = {};
        for (int cell = 0; cell < 3; ++cell) {
            int x0 = cell * kViewW;
            std::string name = std::string(c.name) + " view cell " + std::to_string(cell);
            // Plain background at the edges, the symbol left and the label right inside.
            ExpectRegion(p, name.c_str(), x0, kViewRow, x0 + kViewW, kViewRow + 2, plain);
            ExpectRegion(p, name.c_str(), x0, kViewRow + kViewH - 1, x0 + kViewW, kViewRow + kViewH, plain);
            ExpectRegion(p, name.c_str(), x0, kViewRow, x0 + 3, kViewRow + kViewH, plain);
            ExpectRegion(p, name.c_str(), x0 + kViewW - 3, kViewRow, x0 + kViewW, kViewRow + kViewH, plain);
            // Non-plain pixels left of x0 + 20 count as the symbol and the rest as the label.
            int symbol = 0, label = 0;
            for (int y = kViewRow; y < kViewRow + kViewH; ++y)
                for (int x = x0; x < x0 + kViewW; ++x) {
                    Rgb v = p.At(x, y);
                    ASSERT_NE(kKey, v) << name;
                    if (v == plain)
                        continue;
                    // ink keeps the last non-plain pixel of each cell. The hover and pressed cells
                    // must differ from normal in it.
                    ink[cell] = v;
                    (x < x0 + 20 ? symbol : label)++;
                }
            EXPECT_GT(symbol, 20) << name << " magnifier";
            EXPECT_GT(label, 80) << name << " label";
        }
        EXPECT_NE(ink[0], ink[1]) << c.name << " hover ink";
        EXPECT_NE(ink[0], ink[2]) << c.name << " pressed ink";
    }
}

// ---------------------------------------------------------------- icons

struct IconImage {
    // size is the pixel width and height of the square image. png marks an image stored as PNG
    // rather than as a DIB.
    int size;
    int bits;
    bool png;
};

// Expected images in the order each file's directory lists them.
const IconImage kTwoAt32[] = {{32, 4, false}, {32, 8, false}};
const IconImage kNotibellImages[] = {{16, 8, false}, {32, 8, false}, {48, 8, false}};
const IconImage kTagwellImages[] = {
    {48, 4, false},  {32, 4, false}, {24, 4, false}, {16, 4, false}, {48, 8, false},
    {32, 8, false},  {24, 8, false}, {16, 8, false}, {256, 32, true}, {48, 32, false},
    {32, 32, false}, {24, 32, false}, {16, 32, false},
};

struct IconCase {
    const char* name;
    const char* file;
    int id;
    const IconImage* images;
    int count;
};

// Each case gives the icon file, its resource id in the test executable and its expected images.
const IconCase kIcons[] = {
    {"Watchpost.ico", "service/res/Watchpost.ico", 107, kTwoAt32, 2},
    {"small.ico", "service/res/small.ico", 108, kTwoAt32, 2},
    {"Notibell.ico", "statusbox/res/Notibell.ico", 130, kNotibellImages, 3},
    {"Tagwell.ico", "rfidjob/res/Tagwell.ico", 128, kTagwellImages, 13},
};

// Returns an empty vector on any open, size or read failure, which the size assertion in the test
// then catches.
std::vector<unsigned char> ReadFileBytes(const char* relative)
{
    std::vector<unsigned char> data;
    std::wstring path = SourcePath(relative);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return data;
    DWORD size = GetFileSize(h, nullptr);
    if (size != INVALID_FILE_SIZE) {
        data.resize(size);
        DWORD got = 0;
        if (!ReadFile(h, data.data(), size, &got, nullptr) || got != size)
            data.clear();
    }
    CloseHandle(h);
    return data;
}

// U16 and U32 read little-endian, so bytes 01 02 give 0x0201. BE32 reads the big-endian PNG
// fields.
unsigned U16(const unsigned char* p) { return p[0] | p[1] << 8; }
unsigned U32(const unsigned char* p) { return U16(p) | U16(p + 2) << 16; }
unsigned BE32(const unsigned char* p) { return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Top-left pixel transparent and centre opaque; every masked pixel black in the colour image, or
// the screen would show through inverted there.
void ExpectMask(const unsigned char* img, int size, int bits, const std::string& name)
{
    // The palette takes 4 bytes per colour at 8 bits or fewer: 64 bytes at 4 bits and 1024 at 8
    // bits.
    int palette = bits <= 8 ? 4 << bits : 0;
    // Rows are padded to 4 bytes. A 16-pixel 4-bit row takes 8 bytes, and a 16-pixel mask row
    // takes 4.
    int xorStride = (size * bits + 31) / 32 * 4;
    int andStride = (size + 31) / 32 * 4;
    // The colour rows follow the 40-byte header and the palette, and the AND mask follows the
    // colour rows.
    const unsigned char* xorBits = img + 40 + palette;
    const unsigned char* andBits = xorBits + xorStride * size;
    auto masked = [&](int x, int y) {
        // Rows are stored bottom-up, so y is flipped. Bit 7 of each mask byte is the leftmost of
        // its eight pixels.
        return (andBits[(size - 1 - y) * andStride + x / 8] >> (7 - x % 8)) & 1;
    };
    // Colour of a pixel as BGR(A) bytes packed in an int.
    auto colour = [&](int x, int y) -> unsigned {
        const unsigned char* row = xorBits + (size - 1 - y) * xorStride;
        if (bits == 32)
            return U32(row + x * 4);
        // At 4 bits, even x uses the high nibble and odd x the low nibble.
        int index = bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        // Reads the palette entry as BGR, with its fourth byte masked off.
        return U32(img + 40 + 4 * index) & 0xFFFFFF;
    };
    EXPECT_EQ(1, masked(0, 0)) << name << " corner mask";
    EXPECT_EQ(0, masked(size / 2, size / 2)) << name << " centre mask";
    int maskedPixels = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (masked(x, y)) {
                ++maskedPixels;
                if (colour(x, y) != 0) {
                    ADD_FAILURE() << name << " masked pixel " << x << ", " << y << " is not black";
                    return;
                }
            }
    // More masked pixels than one row's width are required.
    EXPECT_GT(maskedPixels, size) << name;
    if (bits == 32) {
        // A 32-bit image also needs alpha 0 at the corner and 255 at the centre.
        EXPECT_EQ(0u, colour(0, 0) >> 24) << name << " corner alpha";
        EXPECT_EQ(255u, colour(size / 2, size / 2) >> 24) << name << " centre alpha";
    }
}

// Walks each .ico file: the header must read reserved 0, type 1 and the image count. Each 16-byte
// entry is then checked, with its image lying back to back from just after the directory to the
// end of the file.
TEST(Icons, DirectoriesAndImages)
{
    for (const IconCase& c : kIcons) {
        std::vector<unsigned char> f = ReadFileBytes(c.file);
        ASSERT_GE(f.size(), 6u) << c.name;
        EXPECT_EQ(0u, U16(&f[0])) << c.name;
        EXPECT_EQ(1u, U16(&f[2])) << c.name;
        ASSERT_EQ(static_cast<unsigned>(c.count), U16(&f[4])) << c.name;
        ASSERT_GE(f.size(), 6u + 16u * c.count) << c.name;
        size_t expectOffset = 6 + 16 * c.count;
        for (int i = 0; i < c.count; ++i) {
            const IconImage& want = c.images[i];
            const unsigned char* e = &f[6 + 16 * i];
            std::string name = std::string(c.name) + " image " + std::to_string(i);
            // A size of 256 is stored as 0 in the one-byte width and height.
            int dim = want.size >= 256 ? 0 : want.size;
            EXPECT_EQ(dim, e[0]) << name << " width";
            EXPECT_EQ(dim, e[1]) << name << " height";
            // The colour count is 16 for 4-bit images and 0 otherwise.
            EXPECT_EQ(want.bits == 4 ? 16 : 0, e[2]) << name << " colour count";
            EXPECT_EQ(0, e[3]) << name;
            EXPECT_EQ(1u, U16(e + 4)) << name << " planes";
            EXPECT_EQ(static_cast<unsigned>(want.bits), U16(e + 6)) << name << " bit count";
            unsigned bytes = U32(e + 8), offset = U32(e + 12);
            // Images must be contiguous. The first starts at 6 + 16 * count, for example 38 for
            // two images, and each later one starts where the previous one ended.
            EXPECT_EQ(expectOffset, offset) << name << " offset";
            ASSERT_LE(static_cast<size_t>(offset) + bytes, f.size()) << name;
            expectOffset = offset + bytes;
            const unsigned char* img = &f[offset];
            if (want.png) {
                static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
                // Enough bytes are needed to read the IHDR fields checked below.
                ASSERT_GT(bytes, 33u) << name;
                EXPECT_EQ(0, memcmp(img, kSig, 8)) << name << " PNG signature";
                EXPECT_EQ(0, memcmp(img + 12, "IHDR", 4)) << name;
                // The IHDR width and height are big-endian at offsets 16 and 20, with depth at 24
                // and colour type at 25.
                EXPECT_EQ(256u, BE32(img + 16)) << name << " PNG width";
                EXPECT_EQ(256u, BE32(img + 20)) << name << " PNG height";
                EXPECT_EQ(8, img[24]) << name << " PNG bit depth";
                EXPECT_EQ(6, img[25]) << name << " PNG colour type (RGBA)";
            } else {
                ASSERT_GE(bytes, 40u) << name;
                int palette = want.bits <= 8 ? 4 << want.bits : 0;
                unsigned xorBytes = (want.size * want.bits + 31) / 32 * 4 * want.size;
                unsigned andBytes = (want.size + 31) / 32 * 4 * want.size;
                EXPECT_EQ(40u, U32(img)) << name;
                EXPECT_EQ(static_cast<unsigned>(want.size), U32(img + 4)) << name;
                // The header height is twice the size, counting both the colour rows and the mask
                // rows.
                EXPECT_EQ(static_cast<unsigned>(2 * want.size), U32(img + 8)) << name;
                EXPECT_EQ(static_cast<unsigned>(want.bits), U16(img + 14)) << name;
                EXPECT_EQ(0u, U32(img + 16)) << name << " compression";
                // The size must equal header + palette + colour rows + mask rows. For a 32-pixel
                // 8-bit image that is 40 + 1024 + 1024 + 128 = 2216.
                ASSERT_EQ(40 + palette + xorBytes + andBytes, bytes) << name << " image size";
                ExpectMask(img, want.size, want.bits, name);
            }
            // Proves the system loads the image bytes as an icon at their own size.
            HICON icon = CreateIconFromResourceEx(const_cast<unsigned char*>(img), bytes, TRUE,
                                                  0x00030000, want.size, want.size, LR_DEFAULTCOLOR);
            ASSERT_NE(nullptr, icon) << name << " does not load as an icon";
            ICONINFO info = {};
            if (GetIconInfo(icon, &info)) {
                BITMAP bm = {};
                // The width comes from the colour bitmap, or from the mask when the icon has no
                // colour bitmap.
                GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
                EXPECT_EQ(want.size, bm.bmWidth) << name;
                if (info.hbmColor)
                    DeleteObject(info.hbmColor);
                // GetIconInfo creates both bitmaps, so the test deletes them here.
                DeleteObject(info.hbmMask);
            } else {
                ADD_FAILURE() << name << " GetIconInfo";
            }
            DestroyIcon(icon);
        }
        // No bytes may follow the last image.
        EXPECT_EQ(f.size(), expectOffset) << c.name << " trailing bytes";
    }
}

// The group resource's count at byte 4 must match the file, and each listed size must load from
// the resource.
TEST(Icons, GroupsLoadFromResources)
{
    HMODULE self = GetModuleHandleW(nullptr);
    for (const IconCase& c : kIcons) {
        HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(c.id), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
        ASSERT_NE(nullptr, res) << c.name;
        const unsigned char* group = static_cast<const unsigned char*>(LockResource(LoadResource(self, res)));
        ASSERT_NE(nullptr, group) << c.name;
        EXPECT_EQ(static_cast<unsigned>(c.count), U16(group + 4)) << c.name;
        for (int i = 0; i < c.count; ++i) {
            int size = c.images[i].size;
            HICON icon = static_cast<HICON>(
                LoadImageW(self, MAKEINTRESOURCEW(c.id), IMAGE_ICON, size, size, 0));
            EXPECT_NE(nullptr, icon) << c.name << " at " << size;
            if (icon)
                DestroyIcon(icon);
        }
    }
}

}  // namespace
