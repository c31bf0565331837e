// PopupBox on real windows: layout, lifecycle, the face read back from the back buffer,
// placement, and the GDI objects it makes and frees.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "face_reference.h"
#include "gdi_counter.h"
#include "popup_fixture.h"
#include "resource.h"
#include "bmp_capture.h"

namespace {

// Exercises PopupBox against real Win32 windows and GDI objects, reaching its inner state through
// the test fixture's accessors. Rendering tests first fill memory canvases or the box's back
// buffer. They then compare pixels either with skin pixels mapped through NineGridSource or with
// FaceReference drawings. Probe skins make the expected colour of a pixel computable from its
// coordinates. Lifecycle tests use call-window hooks to watch the window property that links a
// window to its object. GdiCounter brackets the tests that count GDI objects made and freed.
const COLORREF kTextColor = RGB(12, 78, 124);
const COLORREF kHoverColor = RGB(22, 122, 235);
// A colour no test expects a skin to contain, so a pixel still holding it shows that nothing drew
// there.
const COLORREF kSentinel = RGB(1, 2, 3);

// A 280 x 80 memory DC filled with the sentinel colour.
struct Canvas {
    // Memory DC that owns its bitmap; the destructor undoes the constructor's steps in reverse
    // order.
    HDC dc;
    HBITMAP bitmap;
    // Bitmap the DC held before; it is put back in the destructor because a bitmap still selected
    // into a DC cannot be deleted.
    HGDIOBJ old;
    Canvas()
    {
        HDC screen = GetDC(NULL);
        dc = CreateCompatibleDC(screen);
        // The bitmap is made compatible with the screen DC, not the new memory DC, which would
        // give a one-bit monochrome bitmap and break colour comparisons.
        bitmap = CreateCompatibleBitmap(screen, kW, kH);
        ReleaseDC(NULL, screen);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(kSentinel);
        RECT all = {0, 0, kW, kH};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Skin pixel that the nine-slice puts at box pixel (x, y) in a 280 x 80 box.
POINT NineGridSource(int x, int y)
{
    // Left 35 columns copy 1:1. The middle 210 box columns stretch from skin columns 35 to 44, 21
    // each, and the right 35 come from skin 45 to 79. For example, x 100 gives 35 + 65 / 21 = 38
    // and x 279 gives 79.
    POINT p;
    if (x < 35)
        p.x = x;
    else if (x < 245)
        p.x = 35 + (x - 35) / 21;
    else
        p.x = 45 + (x - 245);
    // Rows follow the same scheme: top 25 rows copy 1:1, the next 25 come from skin rows 25 to 29
    // at five each, and the bottom 30 from skin 30 to 59. So y 49 gives 29 and y 50 gives 30.
    if (y < 25)
        p.y = y;
    else if (y < 50)
        p.y = 25 + (y - 25) / 5;
    else
        p.y = 30 + (y - 50);
    return p;
}

}  // namespace

TEST(PopupLayout, ItemsAt280x80)
{
    TestBox t;
    ASSERT_TRUE(t.box.IsAlive());
    ASSERT_EQ(4, A::ItemCount(t.box));
    // The detail area's bottom, 45, lies above its top, 51, giving height -6 and an empty
    // rectangle at this box height.
    static const struct {
        const char *name;
        int kind;
        RECT rect;
        int height;
    } rows[] = {
        {"close box", kCloseBox, {240, 1, 280, 19}, 18},
        {"view button", kViewButton, {225, 55, 275, 75}, 20},
        {"message line", kMessageText, {8, 26, 272, 46}, 20},
        {"detail area", kDetailText, {8, 51, 272, 45}, -6},
    };
    for (int i = 0; i < 4; i++) {
        const PopupItem &item = A::Items(t.box)[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].kind, item.kind);
        EXPECT_EQ(rows[i].rect.left, item.rect.left);
        EXPECT_EQ(rows[i].rect.top, item.rect.top);
        EXPECT_EQ(rows[i].rect.right, item.rect.right);
        EXPECT_EQ(rows[i].rect.bottom, item.rect.bottom);
        EXPECT_EQ(rows[i].height, item.height);
        // Each item's x and y must equal its rectangle's top-left corner.
        EXPECT_EQ(item.x, item.rect.left);
        EXPECT_EQ(item.y, item.rect.top);
        EXPECT_TRUE(item.text.IsEmpty());
    }
    RECT detail = A::Items(t.box)[kDetailText].rect;
    EXPECT_TRUE(IsRectEmpty(&detail));
}

TEST(PopupLifecycle, WindowClassStylesAndProperty)
{
    TestBox t;
    HWND hwnd = A::Hwnd(t.box);
    WCHAR name[64];
    GetClassNameW(hwnd, name, 64);
    EXPECT_STREQ(kClass, name);
    WCHAR title[64];
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(L"Probe  V1.3", title);
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // WS_CLIPSIBLINGS is masked out so the check holds whether or not that bit is set; the other
    // style bits must be exactly WS_POPUP | WS_SYSMENU.
    EXPECT_EQ((LONG_PTR)(WS_POPUP | WS_SYSMENU), style & ~(LONG_PTR)(WS_CLIPSIBLINGS));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    // The object's address is stored as a window property; later tests watch when it appears and
    // when it is removed.
    EXPECT_EQ((HANDLE)&t.box, GetPropW(hwnd, L"VorrinClassPtr"));
    EXPECT_EQ((LONG_PTR)PopupBoxWndProc, GetClassLongPtrW(hwnd, GCLP_WNDPROC));
    EXPECT_EQ((LONG_PTR)(COLOR_BTNFACE + 1), GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
    EXPECT_EQ((LONG_PTR)(CS_HREDRAW | CS_VREDRAW), GetClassLongPtrW(hwnd, GCL_STYLE));
    // GetWindowRgn copies into an existing region, so an empty one is made first and deleted at
    // the end. COMPLEXREGION shows the outline is not a plain rectangle, though its bounds still
    // cover the whole box.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(COMPLEXREGION, GetWindowRgn(hwnd, region));
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_EQ(0, box.left);
    EXPECT_EQ(0, box.top);
    EXPECT_EQ(kW, box.right);
    EXPECT_EQ(kH, box.bottom);
    EXPECT_FALSE(PtInRegion(region, 0, 0));        // rounded corner
    EXPECT_TRUE(PtInRegion(region, kW / 2, 0));    // top edge
    EXPECT_TRUE(PtInRegion(region, kW - 1, kH / 2));
    EXPECT_TRUE(PtInRegion(region, kW / 2, kH - 1));
    DeleteObject(region);
}

TEST(PopupLifecycle, CreateWhileAliveChangesNothing)
{
    TestBox t;
    HWND hwnd = A::Hwnd(t.box);
    PopupItem *items = A::Items(t.box);
    // A second Create on a live box must fail without touching the window, items or property.
    // FindWindowW confirms that no window titled "second" was made.
    EXPECT_FALSE(t.box.Create(kClass, L"second", kW, kH));
    EXPECT_EQ(hwnd, A::Hwnd(t.box));
    EXPECT_EQ(items, A::Items(t.box));
    EXPECT_EQ(4, A::ItemCount(t.box));
    EXPECT_EQ((HANDLE)&t.box, GetPropW(hwnd, L"VorrinClassPtr"));
    EXPECT_EQ((HWND)NULL, FindWindowW(kClass, L"second"));
}

TEST(PopupLifecycle, DestroyThenAliveAndTextsAndCreateAgain)
{
    TestBox t;
    // The first two strings become the message and detail item texts, and the third becomes the
    // link; the close box keeps no text.
    ASSERT_TRUE(t.box.SetTexts(L"message", L"detail", L"link"));
    EXPECT_STREQ(L"message", A::Items(t.box)[kMessageText].text.Get());
    EXPECT_STREQ(L"detail", A::Items(t.box)[kDetailText].text.Get());
    EXPECT_STREQ(L"link", A::Link(t.box));
    EXPECT_TRUE(A::Items(t.box)[kCloseBox].text.IsEmpty());

    HWND hwnd = A::Hwnd(t.box);
    // Refresh here creates the back DC, so its release on destruction can be observed.
    t.box.Refresh();
    ASSERT_NE((HDC)NULL, A::BackDC(t.box));
    // Destruction frees the items, back DC and link at once, but the handle stays until IsAlive
    // notices the window is gone. The skin DC survives so a later Create can draw again.
    DestroyWindow(hwnd);
    EXPECT_EQ(hwnd, A::Hwnd(t.box));  // kept until IsAlive looks
    EXPECT_EQ(NULL, A::Items(t.box));
    EXPECT_EQ(0, A::ItemCount(t.box));
    EXPECT_EQ((HDC)NULL, A::BackDC(t.box));
    EXPECT_STREQ(L"", A::Link(t.box));
    EXPECT_NE((HDC)NULL, A::SkinDC(t.box));  // the skin stays
    // No WM_QUIT is posted unless SetQuitOnDestroy armed it.
    EXPECT_FALSE(QuitPosted());
    EXPECT_FALSE(t.box.IsAlive());
    EXPECT_EQ((HWND)NULL, A::Hwnd(t.box));
    // Once the window is dead, SetTexts fails and Refresh returns 0 instead of drawing.
    EXPECT_FALSE(t.box.SetTexts(L"late", L"", L""));
    EXPECT_EQ(0, t.box.Refresh());

    // The same object serves a new window afterwards.
    EXPECT_TRUE(t.box.Create(kClass, L"again", kW, kH));
    EXPECT_TRUE(t.box.SetTexts(L"m", L"", L""));
}

TEST(PopupLifecycle, SetTextsBeforeCreate)
{
    PopupBox box;
    // Without a window, neither setting texts nor refreshing draws anything.
    EXPECT_FALSE(box.SetTexts(L"message", L"", L""));
    EXPECT_FALSE(box.IsAlive());
    EXPECT_EQ(0, box.Refresh());
}

TEST(PopupLifecycle, QuitOnDestroyAndClose)
{
    static const struct {
        const char *name;
        BOOL quit;
        UINT how;  // WM_CLOSE or WM_DESTROY through DestroyWindow
    } rows[] = {
        {"destroy armed", TRUE, WM_DESTROY},
        {"destroy not armed", FALSE, WM_DESTROY},
        {"close armed", TRUE, WM_CLOSE},
        {"close not armed", FALSE, WM_CLOSE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Draining first keeps a WM_QUIT left by an earlier row from counting for this one.
        DrainMessages();
        TestBox t;
        t.box.SetTexts(L"m", L"", L"");
        t.box.SetQuitOnDestroy(row.quit);
        EXPECT_EQ(row.quit, A::QuitOnDestroy(t.box));
        HWND hwnd = A::Hwnd(t.box);
        // WM_CLOSE sent to the window must also end in destruction, as IsWindow checks. Both paths
        // free the same state and post WM_QUIT only when armed.
        if (row.how == WM_CLOSE)
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        else
            DestroyWindow(hwnd);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(NULL, A::Items(t.box));
        EXPECT_EQ((HDC)NULL, A::BackDC(t.box));
        EXPECT_EQ(row.quit != FALSE, QuitPosted());
    }
}

TEST(PopupLifecycle, LoadSkinMissingAndTwice)
{
    GdiCounter::Start();
    {
        PopupBox box;
        // A missing resource creates no DC or bitmap and leaves the title colour at black.
        EXPECT_FALSE(box.LoadSkin(MAKEINTRESOURCEW(IDB_MISSING_SKIN), RGB(9, 9, 9)));
        EXPECT_EQ((HDC)NULL, A::SkinDC(box));
        EXPECT_EQ((HBITMAP)NULL, A::SkinBitmap(box));
        EXPECT_EQ(RGB(0, 0, 0), A::TitleColor(box));

        // Loading before Create makes the skin DC with its bitmap selected, but no back buffer.
        EXPECT_TRUE(box.LoadSkin(MAKEINTRESOURCEW(IDB_SKIN), RGB(1, 1, 1)));  // before Create
        HDC skinDC = A::SkinDC(box);
        HBITMAP first = A::SkinBitmap(box);
        ASSERT_NE((HDC)NULL, skinDC);
        EXPECT_EQ((HDC)NULL, A::BackDC(box));  // nothing drawn without a window
        EXPECT_EQ((HGDIOBJ)first, GetCurrentObject(skinDC, OBJ_BITMAP));

        // A failed reload keeps the loaded skin and its title colour.
        EXPECT_FALSE(box.LoadSkin(MAKEINTRESOURCEW(IDB_MISSING_SKIN), RGB(9, 9, 9)));
        EXPECT_EQ(skinDC, A::SkinDC(box));
        EXPECT_EQ(first, A::SkinBitmap(box));
        EXPECT_EQ(RGB(1, 1, 1), A::TitleColor(box));

        // A successful reload keeps the same DC, selects the new bitmap and deletes the old one.
        // GetObjectType returns 0 for a handle that no longer exists.
        EXPECT_TRUE(box.LoadSkin(MAKEINTRESOURCEW(IDB_PROBE_SKIN), RGB(2, 2, 2)));
        EXPECT_EQ(skinDC, A::SkinDC(box));
        EXPECT_NE(first, A::SkinBitmap(box));
        EXPECT_EQ((HGDIOBJ)A::SkinBitmap(box), GetCurrentObject(skinDC, OBJ_BITMAP));
        EXPECT_FALSE(GdiCounter::IsLive(first));
        EXPECT_EQ(0, GetObjectType(first));
        EXPECT_EQ(RGB(2, 2, 2), A::TitleColor(box));
    }
    // Leaving the scope must free every object the box made, with no faults recorded by the
    // counter.
    EXPECT_EQ(0, GdiCounter::LiveCount());
    EXPECT_EQ("", GdiCounter::Faults());
    GdiCounter::Stop();
}

namespace {
std::vector<const void *> g_propsDuringCreate;
// WH_CALLWNDPROC runs before the window procedure handles each sent message, so the recorded value
// is the property as it stood when the message arrived. Other classes are skipped, and the hook
// chain always continues.
LRESULT CALLBACK RecordProps(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT *msg = (const CWPSTRUCT *)lParam;
    WCHAR name[64];
    if (code == HC_ACTION && GetClassNameW(msg->hwnd, name, 64) && lstrcmpW(name, kClass) == 0)
        g_propsDuringCreate.push_back(GetPropW(msg->hwnd, L"VorrinClassPtr"));
    return CallNextHookEx(NULL, code, wParam, lParam);
}
}  // namespace

TEST(PopupLifecycle, MessagesDuringCreationGetDefaultProcessing)
{
    g_propsDuringCreate.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordProps, NULL, GetCurrentThreadId());
    ASSERT_NE((HHOOK)NULL, hook);
    PopupBox box;
    BOOL created = box.Create(kClass, L"hooked", kW, kH);
    // The count is read right after Create, before anything else can send this class a message.
    size_t duringCreate = g_propsDuringCreate.size();
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(created);
    // WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE at least, all before the link.
    ASSERT_GE(duringCreate, 3u);
    // Counts the leading messages that found no property. At least three means the object was
    // linked only after the first creation messages.
    size_t withoutObject = 0;
    while (withoutObject < duringCreate && g_propsDuringCreate[withoutObject] == NULL)
        withoutObject++;
    EXPECT_GE(withoutObject, 3u);
    // Leaves no window or queued message for the next test.
    DestroyWindow(A::Hwnd(box));
    DrainMessages();
}

namespace {
// The property as the box's window procedure left it after WM_NCDESTROY.
struct NcDestroySeen {
    // seen becomes true once the hook sees WM_NCDESTROY for this class, and property holds what
    // GetPropW returned at that moment.
    bool seen;
    HANDLE property;
};
NcDestroySeen g_ncDestroy;
LRESULT CALLBACK RecordNcDestroy(int code, WPARAM wParam, LPARAM lParam)
{
    // WH_CALLWNDPROCRET runs after the window procedure returns, so the property read reflects
    // what the procedure did while handling WM_NCDESTROY.
    const CWPRETSTRUCT *msg = (const CWPRETSTRUCT *)lParam;
    WCHAR name[64];
    if (code == HC_ACTION && msg->message == WM_NCDESTROY && GetClassNameW(msg->hwnd, name, 64) &&
        lstrcmpW(name, kClass) == 0) {
        g_ncDestroy.seen = true;
        g_ncDestroy.property = GetPropW(msg->hwnd, L"VorrinClassPtr");
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// Destroys a window left behind by a test, whatever path the test took.
struct WindowGuard {
    HWND hwnd;
    // Also runs when a fatal assertion returns early from a test, because locals are destroyed on
    // that return.
    ~WindowGuard()
    {
        if (hwnd && IsWindow(hwnd))
            DestroyWindow(hwnd);
        DrainMessages();
    }
};
}  // namespace

TEST(PopupLifecycle, PropertyRemovedWithTheWindow)
{
    static const struct {
        const char *name;
        UINT how;
    } rows[] = {
        {"DestroyWindow", WM_DESTROY},
        {"WM_CLOSE", WM_CLOSE},
    };
    for (const auto &row : rows) {
        TestBox t;
        HWND hwnd = A::Hwnd(t.box);
        ASSERT_EQ((HANDLE)&t.box, GetPropW(hwnd, L"VorrinClassPtr")) << row.name;
        // Reset for each row so a sighting from the first row cannot satisfy the second.
        g_ncDestroy.seen = false;
        g_ncDestroy.property = NULL;
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordNcDestroy, NULL, GetCurrentThreadId());
        ASSERT_NE((HHOOK)NULL, hook);
        if (row.how == WM_CLOSE)
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        else
            DestroyWindow(hwnd);
        UnhookWindowsHookEx(hook);
        EXPECT_FALSE(IsWindow(hwnd)) << row.name;
        EXPECT_TRUE(g_ncDestroy.seen) << row.name;
        EXPECT_EQ((HANDLE)NULL, g_ncDestroy.property) << row.name << ": property left on the window";
    }
}

// Ended by WM_QUIT, the box's window outlives the object: afterwards its messages get
// default processing and never reach the object.
TEST(PopupLifecycle, WindowOutlivingTheObjectIsUnlinked)
{
    // Static, aligned storage keeps the object's bytes readable after its destructor is called
    // explicitly, so its fields can be inspected afterwards. Placement new builds the box in that
    // storage.
    alignas(PopupBox) static unsigned char storage[sizeof(PopupBox)];
    PopupBox *box = new (storage) PopupBox;
    box->LoadSkin(MAKEINTRESOURCEW(IDB_PROBE_SKIN), RGB(0, 0, 0));
    // Destroys the window on any early return, since the box's destructor leaves the window alive.
    WindowGuard window = {NULL};
    if (box->Create(kClass, L"Outlived  V1.3", kW, kH))
        window.hwnd = A::Hwnd(*box);
    box->SetTexts(L"m", L"", L"");
    box->SetQuitOnDestroy(TRUE);
    // Ends the object while its window still exists; the window must then carry no property.
    box->~PopupBox();
    ASSERT_NE((HWND)NULL, window.hwnd);
    ASSERT_TRUE(IsWindow(window.hwnd));
    EXPECT_EQ((HANDLE)NULL, GetPropW(window.hwnd, L"VorrinClassPtr"));

    // The object's memory is still here: anything routed to it would show in the fields.
    SendMessageW(window.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(250, 10));
    SendMessageW(window.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 10));
    EXPECT_EQ(-1, A::Hover(*box));
    EXPECT_EQ(-1, A::Pressed(*box));
    // Had WM_DESTROY reached the object, it would have nulled the items, as in the destroy test
    // above. The armed quit must not be posted either.
    DestroyWindow(window.hwnd);
    EXPECT_NE((PopupItem *)NULL, A::Items(*box)) << "WM_DESTROY reached the destroyed object";
    EXPECT_FALSE(QuitPosted());
}

TEST(PopupRender, NineGridMapsEveryPixelAndKeepsKeyPixels)
{
    TestBox t;
    Canvas canvas;
    RECT dest = {0, 0, kW, kH};
    RECT outer = {0, 0, 80, 60};
    RECT inner = {35, 25, 45, 30};
    // Draws the 80 x 60 skin area, inner {35, 25, 45, 30}, onto the sentinel canvas. Wherever the
    // skin pixel is the magenta key, the sentinel must still show.
    t.box.DrawNineGrid(canvas.dc, dest, outer, inner, RGB(255, 0, 255));
    int bad = 0;
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            POINT s = NineGridSource(x, y);
            COLORREF skin = GetPixel(A::SkinDC(t.box), s.x, s.y);
            COLORREF want = skin == RGB(255, 0, 255) ? kSentinel : skin;
            COLORREF got = GetPixel(canvas.dc, x, y);
            // Only the first ten mismatches are reported, but all of them are counted.
            if (got != want && bad++ < 10)
                ADD_FAILURE() << "box pixel (" << x << "," << y << ") from skin (" << s.x << "," << s.y
                              << "): want " << Hex(want) << " got " << Hex(got);
        }
    }
    EXPECT_EQ(0, bad);
    // The key colour is honoured in the corners only: the probe skin has one in each.
    EXPECT_EQ(kSentinel, GetPixel(canvas.dc, 0, 0));
    EXPECT_EQ(kSentinel, GetPixel(canvas.dc, 10, 10));
    EXPECT_EQ(kSentinel, GetPixel(canvas.dc, 279, 0));
    EXPECT_EQ(kSentinel, GetPixel(canvas.dc, 0, 79));
    EXPECT_EQ(kSentinel, GetPixel(canvas.dc, 279, 79));
}

TEST(PopupRender, Skin129LightRuleOnBoxRows50And51AndCornersUntouched)
{
    TestBox t(IDB_SKIN, L"");
    // Refresh returns 1 when it drew.
    ASSERT_EQ(1, t.box.Refresh());
    HDC back = A::BackDC(t.box);
    HDC skin = A::SkinDC(t.box);
    for (int y = 0; y < kH; y++) {
        if (y >= 1 && y < 21) continue;    // title band, icon and close box
        for (int x = 0; x < kW; x++) {
            if (y >= 26 && y < 46) continue;  // message line (empty here, but keep clear)
            POINT s = NineGridSource(x, y);
            COLORREF want = GetPixel(skin, s.x, s.y);
            // Key pixels are not drawn, so any value the back buffer held there is accepted.
            if (want == RGB(255, 0, 255))
                continue;
            ASSERT_EQ(Hex(want), Hex(GetPixel(back, x, y))) << "box (" << x << "," << y << ")";
        }
    }
    // Box rows 50 and 51 are skin rows 30 and 31, the light rule.
    for (int x = 0; x < kW; x += 7) {
        POINT s = NineGridSource(x, 50);
        EXPECT_EQ(30, s.y);
        EXPECT_EQ(Hex(GetPixel(skin, s.x, 30)), Hex(Back(t.box, x, 50))) << "x " << x;
        EXPECT_EQ(Hex(GetPixel(skin, s.x, 31)), Hex(Back(t.box, x, 51))) << "x " << x;
    }
    // The four outermost pixels are key colour in skin 129: never written.
    static const POINT corners[] = {{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}};
    for (const POINT &p : corners) {
        // Refresh must not clear the buffer before drawing, or these sentinel corners would be
        // lost.
        SetPixel(back, p.x, p.y, kSentinel);
    }
    t.box.Refresh();
    for (const POINT &p : corners) {
        EXPECT_EQ(Hex(kSentinel), Hex(GetPixel(back, p.x, p.y))) << p.x << "," << p.y;
    }
}

TEST(PopupRender, ButtonCells)
{
    static const struct {
        const char *name;
        int hover;
        int pressed;
        int closeColumn;
        int viewColumn;
    } rows[] = {
        {"normal", -1, -1, 0, 0},
        {"close hovered", kCloseBox, -1, 40, 0},
        {"close pressed", -1, kCloseBox, 80, 0},
        {"close pressed and hovered", kCloseBox, kCloseBox, 80, 0},
        {"close pressed, view hovered", kViewButton, kCloseBox, 80, 50},
        {"view pressed", -1, kViewButton, 0, 100},
        {"view pressed and hovered", kViewButton, kViewButton, 0, 100},
        {"message hovered", kMessageText, -1, 0, 0},
    };
    TestBox t;
    // One box serves all rows; each row sets hover and pressed directly, then redraws.
    for (const auto &row : rows) {
        A::SetHover(t.box, row.hover);
        A::SetPressed(t.box, row.pressed);
        ASSERT_EQ(1, t.box.Refresh()) << row.name;
        for (int dy = 0; dy < 18; dy++) {
            for (int dx = 0; dx < 40; dx++) {
                // The probe skin's colour encodes its coordinates: red is the cell column plus dx,
                // green is row 60 plus dy. Pressed beats hover (column 80 in both close-pressed
                // rows), and hover or press on one item leaves the other's cell alone.
                COLORREF want = RGB(row.closeColumn + dx, 60 + dy, 0x40);
                ASSERT_EQ(Hex(want), Hex(Back(t.box, 240 + dx, 1 + dy)))
                    << row.name << ": close box at " << dx << "," << dy;
            }
        }
        for (int dy = 0; dy < 20; dy++) {
            for (int dx = 0; dx < 50; dx++) {
                // View-button cells start at skin row 80, at columns 0, 50 and 100 for normal,
                // hovered and pressed. A hovered message changes neither button.
                COLORREF want = RGB(row.viewColumn + dx, 80 + dy, 0x40);
                ASSERT_EQ(Hex(want), Hex(Back(t.box, 225 + dx, 55 + dy)))
                    << row.name << ": view button at " << dx << "," << dy;
            }
        }
    }
}

TEST(PopupRender, ViewButtonOfSkin129LeavesTheFrame)
{
    TestBox t(IDB_SKIN, L"");
    A::SetPressed(t.box, kViewButton);  // column 100: would read past the skin's right edge too
    ASSERT_EQ(1, t.box.Refresh());
    // Every pixel of the button's rectangle must be the nine-slice frame, so the out-of-range cell
    // is not drawn at all.
    for (int y = 55; y < 75; y++) {
        for (int x = 225; x < 275; x++) {
            POINT s = NineGridSource(x, y);
            ASSERT_EQ(Hex(GetPixel(A::SkinDC(t.box), s.x, s.y)), Hex(Back(t.box, x, y)))
                << "box (" << x << "," << y << ")";
        }
    }
}

namespace {
// Pixels of a rectangle of the back buffer.
std::vector<COLORREF> Grab(PopupBox &b, RECT r)
{
    // Pixels are stored row by row, so index (y - top) * width + (x - left), as the title test
    // uses.
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            pixels.push_back(Back(b, x, y));
    return pixels;
}

int CountColor(PopupBox &b, RECT r, COLORREF c)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            n += Back(b, x, y) == c;
    return n;
}

// Leftmost column in r where two renders differ, or -1.
int FirstDifferentColumn(const std::vector<COLORREF> &a, const std::vector<COLORREF> &b, RECT r)
{
    int w = r.right - r.left;
    int first = -1;
    // Indices run row by row, so the first differing index is not always the leftmost column. Each
    // difference is turned into its x, and the minimum is kept. With left 0 and width 280, index
    // 563 is x 3 on the third row. Both vectors must have the same size.
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] != b[i]) {
            int x = r.left + (int)(i % w);
            if (first < 0 || x < first)
                first = x;
        }
    }
    return first;
}
}  // namespace

TEST(PopupRender, MessageColoursNormalHoverAndPressed)
{
    TestBox t(IDB_SKIN);
    RECT message = {8, 26, 272, 46};
    ASSERT_TRUE(t.box.SetTexts(L"Temperature too high", L"", L""));
    // SetTexts redraws the back buffer itself, so no Refresh is needed before counting pixels of
    // the exact colour.
    EXPECT_GT(CountColor(t.box, message, kTextColor), 20);
    EXPECT_EQ(0, CountColor(t.box, message, kHoverColor));

    A::SetHover(t.box, kMessageText);
    t.box.Refresh();
    EXPECT_GT(CountColor(t.box, message, kHoverColor), 20);
    EXPECT_EQ(0, CountColor(t.box, message, kTextColor));

    A::SetHover(t.box, -1);
    // A message that is pressed but not hovered returns to the normal text colour.
    A::SetPressed(t.box, kMessageText);
    t.box.Refresh();
    EXPECT_GT(CountColor(t.box, message, kTextColor), 20);
    EXPECT_EQ(0, CountColor(t.box, message, kHoverColor));

    // Centred: as much free space on the left of the text as on the right.
    int left = -1, right = -1;
    // Finds the first and last columns holding the text colour; the left and right margins may
    // differ by up to 3 pixels.
    for (int x = message.left; x < message.right; x++) {
        for (int y = message.top; y < message.bottom; y++) {
            if (Back(t.box, x, y) == kTextColor) {
                if (left < 0) left = x;
                right = x;
            }
        }
    }
    ASSERT_GE(left, 0);
    EXPECT_NEAR(left - message.left, message.right - 1 - right, 3);
}

TEST(PopupRender, DetailTextNeverShowsInTheLowBox)
{
    TestBox t(IDB_SKIN, L"");
    // The detail rectangle is empty at this height, so adding detail text must leave every pixel
    // unchanged.
    t.box.SetTexts(L"", L"", L"");
    std::vector<COLORREF> empty = Grab(t.box, {0, 0, kW, kH});
    t.box.SetTexts(L"", L"a detail text that would wrap over several lines if it had room", L"");
    EXPECT_EQ(empty, Grab(t.box, {0, 0, kW, kH}));
}

TEST(PopupRender, TitleBandAfterTheIcon)
{
    TestBox t(IDB_SKIN, L"");
    RECT band = {0, 3, kW, 23};
    HWND hwnd = A::Hwnd(t.box);

    // With no icon the title starts at x 8.
    HICON icon = A::AppIcon(t.box);
    A::SetAppIcon(t.box, NULL);
    t.box.Refresh();
    std::vector<COLORREF> bare = Grab(t.box, band);
    SetWindowTextW(hwnd, L"WWW  V1.3");
    t.box.Refresh();
    std::vector<COLORREF> titled = Grab(t.box, band);
    // This is the first column where the title changed pixels; the range allows up to two columns
    // before the first ink.
    int first = FirstDifferentColumn(bare, titled, band);
    EXPECT_GE(first, 8);
    EXPECT_LE(first, 10);
    EXPECT_GT(CountColor(t.box, band, RGB(0, 0, 0)), 10);

    // The program's small icon at (8, 5), 16 x 16; the title moves to x 33.
    ASSERT_NE((HICON)NULL, icon) << "the executable's small shell icon";
    A::SetAppIcon(t.box, icon);
    SetWindowTextW(hwnd, L"");
    t.box.Refresh();
    std::vector<COLORREF> withIcon = Grab(t.box, band);
    // With an empty title, the first change from the bare band is the icon's left edge. Columns
    // from 24 (8 + 16) onward must stay unchanged.
    int iconLeft = FirstDifferentColumn(bare, withIcon, band);
    EXPECT_EQ(8, iconLeft);
    for (int y = band.top; y < band.bottom; y++) {
        for (int x = 24; x < kW; x++) {
            size_t i = (y - band.top) * kW + x;
            ASSERT_EQ(bare[i], withIcon[i]) << "icon spills to " << x << "," << y;
        }
    }
    SetWindowTextW(hwnd, L"WWW  V1.3");
    t.box.Refresh();
    std::vector<COLORREF> both = Grab(t.box, band);
    // With the icon present, the title's first ink moves to columns 33 to 35.
    first = FirstDifferentColumn(withIcon, both, band);
    EXPECT_GE(first, 33);
    EXPECT_LE(first, 35);

    // A long title stays on one line and ends before the close box (band right 230).
    SetWindowTextW(hwnd, L"A printer name far too long to fit into the title band of the box  V1.3");
    t.box.Refresh();
    std::vector<COLORREF> longTitle = Grab(t.box, band);
    // Columns 230 to 239 must match the icon-only render, so no glyph passes the band's right
    // edge. Rows 21 and 22 must match too, so the text did not wrap onto a second line.
    for (int y = band.top; y < band.bottom; y++) {
        for (int x = 230; x < 240; x++) {
            size_t i = (y - band.top) * kW + x;
            ASSERT_EQ(withIcon[i], longTitle[i]) << "title past its band at " << x << "," << y;
        }
    }
    for (int y = 21; y < 23; y++) {
        for (int x = 33; x < 230; x++) {
            size_t i = (y - band.top) * kW + x;
            ASSERT_EQ(withIcon[i], longTitle[i]) << "title below its band at " << x << "," << y;
        }
    }
}

namespace {
// Pixels where the back buffer and a canvas differ.
int CountDiffering(PopupBox &b, HDC canvas)
{
    int n = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            n += Back(b, x, y) != GetPixel(canvas, x, y);
    return n;
}

// Canvas holding what the box shows with no title and no message.
void CopyBack(PopupBox &b, HDC canvas)
{
    BitBlt(canvas, 0, 0, kW, kH, A::BackDC(b), 0, 0, SRCCOPY);
}
}  // namespace

// Title and message against plain GDI with the look's own font, weight, flags and colours.
// Each row also shows that its texts tell the attribute in `matters` apart.
TEST(PopupRender, TextsAsPlainGdiDrawsThem)
{
    // Names the attribute that each row's second drawing leaves out; kNothing rows only check the
    // match.
    enum Matters { kNothing, kPrefix, kEllipsis, kBold, kColour };
    static const struct {
        const char *name;
        const WCHAR *title;
        const WCHAR *message;
        bool hovered;
        Matters matters;
    } rows[] = {
        {"plain", L"LabelPlain  V1.3", L"Temperature too high", false, kBold},
        {"ampersands shown as themselves", L"A&B &Co  V1.3", L"Tom & Jerry &Co", false, kPrefix},
        {"too long for the line", L"A printer name far too long to fit into the title band  V1.3",
         L"Network busy,please wait for a moment. Network busy,please wait for a moment.", false,
         kEllipsis},
        {"hovered message", L"LabelPlain  V1.3", L"Temperature too high", true, kColour},
        {"Chinese", L"标签打印机  V1.3", L"打 印 机 温 度 过 高", false, kNothing},
    };
    TestBox t(IDB_SKIN, L"");
    ASSERT_NE((HICON)NULL, A::AppIcon(t.box)) << "the title band starts after the icon";
    // The box with an empty title and no message renders once. Copied to bare, that image is the
    // background both drawings start from.
    ASSERT_EQ(1, t.box.Refresh());
    Canvas bare;
    CopyBack(t.box, bare.dc);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SetWindowTextW(A::Hwnd(t.box), row.title);
        A::SetHover(t.box, row.hovered ? kMessageText : -1);
        ASSERT_TRUE(t.box.SetTexts(row.message, L"", L""));

        Canvas want;
        BitBlt(want.dc, 0, 0, kW, kH, bare.dc, 0, 0, SRCCOPY);
        // FaceReference draws the expected title and message over the background, and every pixel
        // must match the box.
        FaceReference::DrawTexts(want.dc, row.title, row.message, row.hovered);
        EXPECT_EQ(0, CountDiffering(t.box, want.dc));

        Canvas other;
        BitBlt(other.dc, 0, 0, kW, kH, bare.dc, 0, 0, SRCCOPY);
        namespace F = FaceReference;
        // Only the prefix and ellipsis cases use dropped. Without DT_NOPREFIX, an ampersand marks
        // the next character for underlining; without DT_WORD_ELLIPSIS, a long line is cut off
        // with no dots.
        UINT dropped = row.matters == kPrefix ? DT_NOPREFIX : DT_WORD_ELLIPSIS;
        switch (row.matters) {
        case kPrefix:
        case kEllipsis:
            F::DrawText(other.dc, row.title, F::kTitleBand, F::kTitleFlags & ~dropped, false,
                        F::kTitleColor);
            F::DrawText(other.dc, row.message, F::kMessageRect, F::kMessageFlags & ~dropped, true,
                        F::kTextColor);
            break;
        // Draws the title as the face does, and the message with false where the prefix and
        // ellipsis cases pass true; the box must differ from this.
        case kBold:
            F::DrawTexts(other.dc, row.title, L"", false);
            F::DrawText(other.dc, row.message, F::kMessageRect, F::kMessageFlags, false,
                        F::kTextColor);
            break;
        // Draws both texts unhovered, which must differ from the box's hovered message.
        case kColour:
            F::DrawTexts(other.dc, row.title, row.message, false);
            break;
        case kNothing:
            // Skips the difference check; the Chinese row only has to match.
            continue;
        }
        EXPECT_GT(CountDiffering(t.box, other.dc), 0) << "the row does not tell its attribute apart";
    }
}

// One rule for all copies from the skin: a piece whose source the skin holds only in part is
// not drawn; here the 140 x 90 skin ends inside every view-button cell and the nine-slice's
// right column.
TEST(PopupRender, CopiesFromTheSkinAreWholeOrNone)
{
    static const struct {
        const char *name;
        int hover;
        int pressed;
        int closeColumn;
    } rows[] = {
        {"normal", -1, -1, 0},
        {"view hovered", kViewButton, -1, 0},
        {"view pressed", -1, kViewButton, 0},
        {"close pressed", -1, kCloseBox, 80},
    };
    TestBox t(IDB_CUT_PROBE_SKIN, L"");
    HDC skin = A::SkinDC(t.box);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        A::SetHover(t.box, row.hover);
        A::SetPressed(t.box, row.pressed);
        ASSERT_EQ(1, t.box.Refresh());
        // The close-box cells lie inside the cut skin and still draw. Box (240, 1) reads the
        // cell's column at row 60, and box (279, 18) reads column + 39 at row 77.
        EXPECT_EQ(Hex(RGB(row.closeColumn, 60, 0x40)), Hex(Back(t.box, 240, 1)));
        EXPECT_EQ(Hex(RGB(row.closeColumn + 39, 77, 0x40)), Hex(Back(t.box, 279, 18)));
        // View cells start at skin row 80 and need 20 rows, which runs past the 90-row skin. The
        // frame must therefore stay, except at key pixels, which keep whatever was there before.
        for (int y = 55; y < 75; y++) {
            for (int x = 225; x < 275; x++) {
                POINT s = NineGridSource(x, y);
                COLORREF frame = GetPixel(skin, s.x, s.y);
                if (frame == RGB(255, 0, 255))
                    continue;
                ASSERT_EQ(Hex(frame), Hex(Back(t.box, x, y))) << "view button at " << x << "," << y;
            }
        }
    }

    Canvas canvas;
    RECT dest = {0, 0, kW, kH};
    // The outer rectangle ends at x 150, past the 140-wide skin, so only the right column reaches
    // outside. Box (1, 1) reads skin (71, 1). Box (35, 30) reads skin (105, 25 + 5 / 5 = 26). Box
    // (34, 79) reads skin (104, 59).
    RECT outer = {70, 0, 150, 60};
    RECT inner = {105, 25, 115, 30};
    t.box.DrawNineGrid(canvas.dc, dest, outer, inner, RGB(255, 0, 255));
    EXPECT_EQ(Hex(RGB(71, 1, 0x40)), Hex(GetPixel(canvas.dc, 1, 1)));
    EXPECT_EQ(Hex(RGB(105, 26, 0x40)), Hex(GetPixel(canvas.dc, 35, 30)));
    EXPECT_EQ(Hex(RGB(104, 59, 0x40)), Hex(GetPixel(canvas.dc, 34, 79)));
    // Columns from 245 onward come from the right column; none may differ from the sentinel.
    int drawn = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 245; x < kW; x++)
            drawn += GetPixel(canvas.dc, x, y) != kSentinel;
    EXPECT_EQ(0, drawn) << "pixels of the right column, which reaches past the skin";
}

TEST(PopupRender, DrawingAsksNothingOfTheSkin)
{
    GdiCounter::Start();
    {
        TestBox t(IDB_SKIN);
        t.box.SetTexts(L"Temperature too high", L"", L"");
        // The baseline is taken after setup, so only GetObjectW calls made during the refreshes
        // count. Hover cycles through -1, 0, 1 and 2.
        int before = GdiCounter::GetObjectCalls();
        for (int i = 0; i < 20; i++) {
            A::SetHover(t.box, i % 4 - 1);
            ASSERT_EQ(1, t.box.Refresh());
        }
        EXPECT_EQ(before, GdiCounter::GetObjectCalls()) << "GetObjectW calls while drawing";
    }
    GdiCounter::Stop();
}

TEST(PopupRender, NoSkinDrawsNothing)
{
    GdiCounter::Start();
    {
        // Without LoadSkin, the box still gets a window, but Render and Refresh return 0. No back
        // DC appears, even after showing and handling paint messages.
        PopupBox box;
        ASSERT_TRUE(box.Create(kClass, L"bare", kW, kH));
        EXPECT_TRUE(box.SetTexts(L"m", L"", L""));
        EXPECT_EQ(0, box.Render());
        EXPECT_EQ(0, box.Refresh());
        EXPECT_EQ((HDC)NULL, A::BackDC(box));
        box.ShowAtCorner();
        DrainMessages();
        EXPECT_EQ((HDC)NULL, A::BackDC(box));
        DestroyWindow(A::Hwnd(box));
    }
    EXPECT_EQ(0, GdiCounter::LiveCount());
    EXPECT_EQ("", GdiCounter::Faults());
    GdiCounter::Stop();
}

TEST(PopupShow, BottomRightOfTheWorkAreaAndPaintedFromTheBuffer)
{
    TestBox t(IDB_SKIN, L"LabelPlain  V1.3");
    HWND hwnd = A::Hwnd(t.box);
    t.box.SetTexts(L"Temperature too high", L"", L"");
    t.box.ShowAtCorner();
    DrainMessages();
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    GetWindowRect(hwnd, &r);
    // The window's bottom-right corner must be the work area's bottom-right corner.
    EXPECT_EQ(work.right, r.right);
    EXPECT_EQ(work.bottom, r.bottom);
    EXPECT_EQ(work.right - kW, r.left);
    EXPECT_EQ(work.bottom - kH, r.top);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // What the screen shows is the back buffer (inside the rounded outline), once X has it.
    int differ = -1;
    // Polls every 20 ms for up to 30 seconds until the screen matches. It samples every second
    // pixel, starting 3 pixels in from each edge to stay clear of the rounded outline.
    for (DWORD start = GetTickCount(); differ != 0 && GetTickCount() - start < 30000; Sleep(20)) {
        DrainMessages();
        HDC screen = GetDC(NULL);
        differ = 0;
        for (int y = 3; y < kH - 3; y += 2) {
            for (int x = 3; x < kW - 3; x += 2) {
                if (GetPixel(screen, r.left + x, r.top + y) != Back(t.box, x, y))
                    differ++;
            }
        }
        ReleaseDC(NULL, screen);
    }
    EXPECT_EQ(0, differ);

    // A partial WM_PAINT copies only its rectangle from the same place in the buffer.
    HDC back = A::BackDC(t.box);
    RECT part = {100, 30, 140, 50};
    HBRUSH brush = CreateSolidBrush(kSentinel);
    RECT all = {0, 0, kW, kH};
    // Overwrites the whole buffer, then invalidates only {100, 30, 140, 50}. (120, 40) must show
    // the sentinel and (60, 40) must keep the earlier image, so WM_PAINT copies just its rectangle
    // without rendering again.
    FillRect(back, &all, brush);
    DeleteObject(brush);
    RedrawWindow(hwnd, &part, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC windowDC = GetDC(hwnd);
    EXPECT_EQ(kSentinel, GetPixel(windowDC, 120, 40));
    EXPECT_NE(kSentinel, GetPixel(windowDC, 60, 40));
    ReleaseDC(hwnd, windowDC);

    // Save what a person would see.
    WCHAR dir[MAX_PATH];
    // Only when POPUP_SCREENSHOT names a folder is a BMP saved there. Refresh first restores the
    // face that the sentinel fill wiped.
    if (GetEnvironmentVariableW(L"POPUP_SCREENSHOT", dir, MAX_PATH)) {
        t.box.Refresh();
        HDC src = GetDC(hwnd);
        EXPECT_TRUE(SaveBmpCapture(dir, src, 0, 0, kW, kH));
        ReleaseDC(hwnd, src);
    }
}

namespace {
// Sets this process's work area; the one before comes back at the end of the scope.
struct WorkAreaChange {
    RECT saved;
    bool changed;
    WorkAreaChange() : changed(false) { SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved, 0); }
    ~WorkAreaChange()
    {
        if (changed)
            SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved, 0);
    }
    bool Set(RECT area)
    {
        // changed is set before the call so the destructor restores the saved area even if setting
        // it failed.
        changed = true;
        return SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) != FALSE;
    }
};
}  // namespace

// The box meets the corner of the work area (the screen less the bars), not of the screen.
TEST(PopupShow, CornerOfTheWorkAreaNotOfTheScreen)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    // The work areas below need the screen to be larger than the bar sizes they subtract.
    ASSERT_GT(sw, 400);
    ASSERT_GT(sh, 300);
    const struct {
        const char *name;
        RECT area;
    } rows[] = {
        {"taskbar at the bottom", {0, 0, sw, sh - 40}},
        {"bars on the right and at the bottom", {0, 0, sw - 100, sh - 60}},
        {"bars on the left and at the top", {50, 30, sw, sh}},
    };
    RECT before;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &before, 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so each row's area is put back when the iteration ends, before
        // the next one is set.
        WorkAreaChange change;
        ASSERT_TRUE(change.Set(row.area));
        RECT now;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &now, 0);
        ASSERT_TRUE(EqualRect(&now, &row.area)) << "work area not taken";

        TestBox t(IDB_SKIN, L"LabelPlain  V1.3");
        t.box.SetTexts(L"Temperature too high", L"", L"");
        t.box.ShowAtCorner();
        RECT r;
        GetWindowRect(A::Hwnd(t.box), &r);
        EXPECT_EQ(row.area.right - kW, r.left);
        EXPECT_EQ(row.area.bottom - kH, r.top);
        EXPECT_EQ(row.area.right, r.right);
        EXPECT_EQ(row.area.bottom, r.bottom);
    }
    RECT after;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &after, 0);
    EXPECT_TRUE(EqualRect(&before, &after)) << "work area not put back";
}

TEST(PopupLeak, ThousandRefreshesAndCreateDestroyCycles)
{
    GdiCounter::Start();
    {
        PopupBox box;  // makes boldFont
        ASSERT_TRUE(box.LoadSkin(MAKEINTRESOURCEW(IDB_SKIN), RGB(0, 0, 0)));
        HFONT bold = A::BoldFont(box);
        EXPECT_TRUE(GdiCounter::IsLive(bold));
        // Five cycles of Create, show, 200 redraws and close run on one object. i % 4 - 1 gives
        // hover values -1 to 2, and (i / 4) % 3 - 1 gives pressed values -1 to 1.
        for (int cycle = 0; cycle < 5; cycle++) {
            ASSERT_TRUE(box.Create(kClass, L"Leak  V1.3", kW, kH)) << "cycle " << cycle;
            box.SetTexts(L"Temperature too high", L"", L"");
            box.ShowAtCorner();
            for (int i = 0; i < 200; i++) {
                A::SetHover(box, i % 4 - 1);
                A::SetPressed(box, (i / 4) % 3 - 1);
                ASSERT_EQ(1, box.Refresh());
            }
            DrainMessages();
            // Kept while the window lives: skin DC and bitmap, bold font, back DC and bitmap.
            EXPECT_EQ(5, GdiCounter::LiveCount()) << "cycle " << cycle;
            SendMessageW(A::Hwnd(box), WM_CLOSE, 0, 0);
            DrainMessages();
            // Closing frees only the back DC and its bitmap; the skin DC, skin bitmap and bold
            // font stay for the next cycle.
            EXPECT_EQ(3, GdiCounter::LiveCount()) << "cycle " << cycle;
            EXPECT_TRUE(GdiCounter::IsLive(A::SkinDC(box)));
            EXPECT_TRUE(GdiCounter::IsLive(A::SkinBitmap(box)));
        }
    }
    EXPECT_EQ(0, GdiCounter::LiveCount());
    EXPECT_EQ("", GdiCounter::Faults());
    // Five back DCs and five back bitmaps plus the three lasting objects make at least 13
    // creations, so more than ten shows the counter saw them.
    EXPECT_GT(GdiCounter::CreatedCount(), 10);
    GdiCounter::Stop();
}
