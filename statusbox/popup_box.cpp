/*
 * A skinned popup box object tied to one window. The constructor loads cursors and a bold copy of
 * the GUI font, and LoadSkin keeps a bitmap selected in a memory DC for painting. Create makes a
 * topmost tool popup and stores this object in a window property, then lays out four items: the
 * close box, the view button, the message line and the detail area. PopupBoxWndProc reads that
 * property to route messages to HandleMessage. OnDestroy frees the per-window state, and
 * OnNcDestroy unlinks the object. Create must come before SetTexts and ShowAtCorner.
 */
#include "popup_box.h"

#include <new>
#include <shellapi.h>

PopupBox::PopupBox()
{
    arrowCursor = LoadCursorW(NULL, IDC_ARROW);
    handCursor = LoadCursorW(NULL, IDC_HAND);
    currentCursor = arrowCursor;

    appIcon = NULL;
    hwnd = NULL;
    backDC = NULL;
    skinDC = NULL;
    backOldBitmap = NULL;
    backBitmap = NULL;
    skinOldBitmap = NULL;
    skinBitmap = NULL;
    items = NULL;
    itemCount = 0;
    pressedIndex = -1;
    hoverIndex = -1;

    // If GetObjectW fails, the zeroed description still yields a bold default font.
    normalFont = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW font;
    ZeroMemory(&font, sizeof(font));
    GetObjectW(normalFont, sizeof(font), &font);
    font.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirectW(&font);

    quitOnDestroy = FALSE;
    closeAfterAction = TRUE;
    mouseTracking = FALSE;
    titleColor = RGB(0, 0, 0);
    m_skinSize.cx = 0;
    m_skinSize.cy = 0;
}

PopupBox::~PopupBox()
{
    // A box ended by WM_QUIT keeps its window until the process ends: it must not point here.
    if (IsAlive() && GetPropW(hwnd, POPUP_PROPERTY_NAME) == (HANDLE)this)
        RemovePropW(hwnd, POPUP_PROPERTY_NAME);
    // The skin belongs to the object and outlives its window, so it is released here and not in
    // OnDestroy. The old bitmap is selected back first, because a bitmap still selected into a DC
    // is not deleted.
    if (skinDC) {
        SelectObject(skinDC, skinOldBitmap);
        DeleteObject(skinBitmap);
        DeleteDC(skinDC);
    }
    if (boldFont)
        DeleteObject(boldFont);
    link.Empty();
}

BOOL PopupBox::LoadSkin(LPCWSTR resource, COLORREF color)
{
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(NULL), resource);
    if (!bitmap)
        return FALSE;
    BITMAP info;
    // GetObjectW returns the bytes it wrote; anything short of a full BITMAP is a failure. The
    // previous skin is untouched until this point, so a failed load keeps it.
    if (GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) {
        DeleteObject(bitmap);
        return FALSE;
    }

    if (skinBitmap) {
        SelectObject(skinDC, skinOldBitmap);
        DeleteObject(skinBitmap);
        skinBitmap = NULL;
        skinOldBitmap = NULL;
    }
    // The memory DC is created once and reused for every later skin.
    if (!skinDC) {
        HDC screen = GetDC(NULL);
        skinDC = CreateCompatibleDC(screen);
        ReleaseDC(NULL, screen);
    }
    if (!skinDC) {
        DeleteObject(bitmap);
        return FALSE;
    }
    skinBitmap = bitmap;
    skinOldBitmap = SelectObject(skinDC, skinBitmap);
    m_skinSize.cx = info.bmWidth;
    m_skinSize.cy = info.bmHeight;
    titleColor = color;
    Refresh();
    return TRUE;
}

BOOL PopupBox::Create(LPCWSTR className, LPCWSTR title, int width, int height)
{
    // IsAlive clears a handle whose window is gone. A box whose window was destroyed can therefore
    // be created again.
    if (IsAlive())
        return FALSE;

    // The running executable's small shell icon is fetched once and becomes the small icon of a
    // newly registered class.
    if (!appIcon) {
        WCHAR path[MAX_PATH];
        ZeroMemory(path, sizeof(path));
        GetModuleFileNameW(NULL, path, MAX_PATH);
        SHFILEINFOW info;
        ZeroMemory(&info, sizeof(info));
        if (SHGetFileInfoW(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON))
            appIcon = info.hIcon;
    }

    HINSTANCE instance = GetModuleHandleW(NULL);

    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    if (!GetClassInfoExW(NULL, className, &wc)) {
        ZeroMemory(&wc, sizeof(wc));
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PopupBoxWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = className;
        wc.hIconSm = appIcon;
        // A class of this module that the lookup above did not see still serves.
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return FALSE;
    }

    // The window is made at 0,0 and moved by ShowAtCorner. WS_EX_TOOLWINDOW keeps it off the
    // taskbar.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, className, title,
                                  WS_POPUP | WS_SYSMENU, 0, 0, width, height, NULL, NULL,
                                  instance, NULL);
    if (!window)
        return FALSE;

    // No property is set yet, so the window destroyed here sends every message to DefWindowProcW.
    PopupItem *newItems = new (std::nothrow) PopupItem[kPopupItemCount];
    if (!newItems) {
        DestroyWindow(window);
        return FALSE;
    }
    hwnd = window;
    // Messages sent during CreateWindowExW went to DefWindowProcW; only from here on do they reach
    // this object.
    SetPropW(hwnd, POPUP_PROPERTY_NAME, (HANDLE)this);

    itemCount = kPopupItemCount;
    items = newItems;
    // Positions come from the size. For example, with 300 by 150 the close box spans x 260–300,
    // the view button sits at 245,125, and the detail area is 284 by 64 at 8,51. SetTexts reads
    // items[kMessageText] and items[kDetailText], which hit these entries only when those kinds
    // equal their indexes here.
    SetItem(items[0], kCloseBox, width - 40, 1, 40, 18, L"");
    SetItem(items[1], kViewButton, width - 55, height - 25, 50, 20, L"");
    SetItem(items[2], kMessageText, 8, 26, width - 16, 20, L"");
    SetItem(items[3], kDetailText, 8, 51, width - 16, height - 86, L"");

    // The region is one pixel wider and taller because CreateRoundRectRgn leaves out its right and
    // bottom edges. Once SetWindowRgn succeeds, the system owns the region, so it is deleted only
    // on failure.
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, 5, 5);
    if (region && !SetWindowRgn(hwnd, region, FALSE))
        DeleteObject(region);
    return TRUE;
}

BOOL PopupBox::SetTexts(LPCWSTR message, LPCWSTR detail, LPCWSTR linkText)
{
    // Zero means Create has not run or the window was destroyed.
    if (itemCount == 0)
        return FALSE;
    items[kMessageText].text.Assign(message);
    items[kDetailText].text.Assign(detail);
    link.Assign(linkText);
    Refresh();
    return TRUE;
}

// The work area excludes the taskbar. For example, a work area ending at 1920,1040 with a 300 by
// 150 client puts the box at 1620,890.
void PopupBox::ShowAtCorner()
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    int w = client.right - client.left;
    int h = client.bottom - client.top;

    RECT work = {0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(hwnd, NULL, work.right - w, work.bottom - h, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
}

void PopupBox::SetQuitOnDestroy(BOOL flag)
{
    quitOnDestroy = flag;
}

BOOL PopupBox::IsAlive()
{
    if (!hwnd)
        return FALSE;
    if (IsWindow(hwnd))
        return TRUE;
    hwnd = NULL;
    return FALSE;
}

void PopupBox::SetItem(PopupItem &item, int kind, int x, int y, int width, int height, LPCWSTR text)
{
    item.kind = kind;
    item.text.Assign(text);
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    item.rect = MakeRect(x, y, x + width, y + height);
}

RECT PopupBox::MakeRect(int left, int top, int right, int bottom)
{
    RECT rect = {left, top, right, bottom};
    return rect;
}

// Every message not listed here goes to DefWindowProcW.
LRESULT PopupBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: return OnDestroy(message, wParam, lParam);
    case WM_NCDESTROY: return OnNcDestroy(message, wParam, lParam);
    case WM_PAINT: return OnPaint(message, wParam, lParam);
    case WM_ERASEBKGND: return OnEraseBkgnd(message, wParam, lParam);
    case WM_SETCURSOR: return OnSetCursor(message, wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(message, wParam, lParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(message, wParam, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(message, wParam, lParam);
    case WM_MOUSEHOVER: return OnMouseHover(message, wParam, lParam);
    case WM_MOUSELEAVE: return OnMouseLeave(message, wParam, lParam);
    case WM_POPUP_ITEM_CLICKED: return OnItemClicked(message, wParam, lParam);
    default: return DefaultProc(message, wParam, lParam);
    }
}

LRESULT PopupBox::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT PopupBox::OnDestroy(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The default handling runs first; the items and back buffer are freed after it.
    LRESULT result = DefaultProc(message, wParam, lParam);

    delete[] items;
    items = NULL;
    itemCount = 0;
    pressedIndex = -1;
    hoverIndex = -1;

    if (backDC) {
        SelectObject(backDC, backOldBitmap);
        DeleteObject(backBitmap);
        DeleteDC(backDC);
        backBitmap = NULL;
        backOldBitmap = NULL;
        backDC = NULL;
    }
    link.Empty();
    mouseTracking = FALSE;
    // When set, the end of this window also ends the thread's message loop.
    if (quitOnDestroy)
        PostQuitMessage(0);
    return result;
}

// The window's last message: unlink it, so nothing that follows reaches the object.
LRESULT PopupBox::OnNcDestroy(UINT message, WPARAM wParam, LPARAM lParam)
{
    RemovePropW(hwnd, POPUP_PROPERTY_NAME);
    return DefaultProc(message, wParam, lParam);
}

LRESULT CALLBACK PopupBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The property is absent before Create links the object and after OnNcDestroy, so those
    // messages get default handling.
    PopupBox *box = (PopupBox *)GetPropW(window, POPUP_PROPERTY_NAME);
    if (box)
        return box->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}
