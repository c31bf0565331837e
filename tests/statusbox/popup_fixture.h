// Shared by the PopupBox tests: access to the box's fields, a box on a real window, and
// reading its back buffer.
#pragma once

#include <windows.h>

#include <string>

#include "popup_box.h"
#include "probe_skin.h"

// Static accessors to PopupBox's fields. Tests use them to read hover, press, cursors and GDI
// handles directly and, through the Set methods, to put the box into a state without sending
// messages.
class PopupBoxTestAccess {
public:
    static HWND Hwnd(PopupBox &b) { return b.hwnd; }
    static PopupItem *Items(PopupBox &b) { return b.items; }
    static int ItemCount(PopupBox &b) { return b.itemCount; }
    static HDC SkinDC(PopupBox &b) { return b.skinDC; }
    static HBITMAP SkinBitmap(PopupBox &b) { return b.skinBitmap; }
    static HDC BackDC(PopupBox &b) { return b.backDC; }
    static HBITMAP BackBitmap(PopupBox &b) { return b.backBitmap; }
    static HFONT BoldFont(PopupBox &b) { return b.boldFont; }
    static COLORREF TitleColor(PopupBox &b) { return b.titleColor; }
    static BOOL QuitOnDestroy(PopupBox &b) { return b.quitOnDestroy; }
    static const WCHAR *Link(PopupBox &b) { return b.link.Get(); }
    static int Hover(PopupBox &b) { return b.hoverIndex; }
    static int Pressed(PopupBox &b) { return b.pressedIndex; }
    static BOOL MouseTracking(PopupBox &b) { return b.mouseTracking; }
    static HCURSOR CurrentCursor(PopupBox &b) { return b.currentCursor; }
    static HCURSOR ArrowCursor(PopupBox &b) { return b.arrowCursor; }
    static HCURSOR HandCursor(PopupBox &b) { return b.handCursor; }
    static BOOL CloseAfterAction(PopupBox &b) { return b.closeAfterAction; }
    static void SetHover(PopupBox &b, int i) { b.hoverIndex = i; }
    static void SetPressed(PopupBox &b, int i) { b.pressedIndex = i; }
    static void SetAppIcon(PopupBox &b, HICON icon) { b.appIcon = icon; }
    static HICON AppIcon(PopupBox &b) { return b.appIcon; }
};
typedef PopupBoxTestAccess A;

namespace {

// Window class name handed to Create. kW by kH is the 280 x 80 box whose item rectangles the mouse
// tests' points are chosen against.
const WCHAR kClass[] = L"velmoKX";
const int kW = 280;
const int kH = 80;

// Dispatches whatever is queued. A WM_QUIT posted by a box with quit-on-destroy set is removed and
// thrown away, so it cannot end or leak into the next test.
inline void DrainMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Unlike DrainMessages, messages are dispatched without TranslateMessage, and the result tells
// whether a WM_QUIT was among them.
inline bool QuitPosted()
{
    MSG msg;
    bool found = false;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            found = true;
        else
            DispatchMessageW(&msg);
    }
    return found;
}

// A box with a skin, created hidden; destroyed (window first) at the end of the scope.
struct TestBox {
    PopupBox box;
    explicit TestBox(int skin = IDB_PROBE_SKIN, const WCHAR *title = L"Probe  V1.3")
    {
        if (skin)
            box.LoadSkin(MAKEINTRESOURCEW(skin), RGB(0, 0, 0));
        box.Create(kClass, title, kW, kH);
    }
    // Draining after DestroyWindow handles what the destroy left in the queue before the PopupBox
    // member itself goes away.
    ~TestBox()
    {
        if (box.IsAlive())
            DestroyWindow(A::Hwnd(box));
        DrainMessages();
    }
};

// GetPixel on the box's memory DC, which is what the last render left in the back buffer.
inline COLORREF Back(PopupBox &b, int x, int y)
{
    return GetPixel(A::BackDC(b), x, y);
}

inline std::string Hex(COLORREF c)
{
    char text[32];
    wsprintfA(text, "RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

}  // namespace
