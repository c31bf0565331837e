// PopupBox: the status box's skinned popup window, its items and its back buffer.
// popup_box.cpp creates and tears down, popup_draw.cpp paints, popup_mouse.cpp handles the mouse.
#pragma once

#include <windows.h>

#include "wide_string.h"

// Posted by the box to itself when a click on an item is complete.
#define WM_POPUP_ITEM_CLICKED (WM_APP + 0x6A)

#define POPUP_PROPERTY_NAME L"VorrinClassPtr"

// Item kinds; the item at index i has kind i.
const int kCloseBox = 0;
const int kViewButton = 1;
const int kMessageText = 2;
const int kDetailText = 3;
const int kPopupItemCount = 4;

struct PopupItem {
    WideString text;
    int kind;
    int x;
    int y;
    int width;
    int height;
    RECT rect;
};

class PopupBox {
public:
    PopupBox();
    ~PopupBox();

    BOOL LoadSkin(LPCWSTR resource, COLORREF color);
    BOOL Create(LPCWSTR className, LPCWSTR title, int width, int height);
    BOOL SetTexts(LPCWSTR message, LPCWSTR detail, LPCWSTR link);
    void ShowAtCorner();
    void SetQuitOnDestroy(BOOL flag);
    BOOL IsAlive();
    void SetItem(PopupItem &item, int kind, int x, int y, int width, int height, LPCWSTR text);
    static RECT MakeRect(int left, int top, int right, int bottom);

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Message handlers.
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnNcDestroy(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBkgnd(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnItemClicked(UINT message, WPARAM wParam, LPARAM lParam);

    // Mouse.
    int HitTest(int x, int y);
    int HitTestLParam(LPARAM lParam);
    void ChangeCursor(HCURSOR cursor);

    // Drawing.
    int Render();
    int Refresh();
    void DrawNineGrid(HDC target, RECT dest, RECT outer, RECT inner, COLORREF key);
    BOOL DrawButtonItem(HDC target, const PopupItem &item);
    void DrawTextItem(HDC target, const PopupItem &item);

private:
    friend class PopupBoxTestAccess;

    PopupBox(const PopupBox &);
    PopupBox &operator=(const PopupBox &);

    BOOL SkinHolds(int x, int y, int width, int height);

    HWND hwnd;
    PopupItem *items;
    int itemCount;
    HCURSOR arrowCursor;
    HCURSOR handCursor;
    HCURSOR currentCursor;
    HICON appIcon;
    HDC skinDC;
    HDC backDC;
    HBITMAP skinBitmap;
    HGDIOBJ skinOldBitmap;
    HBITMAP backBitmap;
    HGDIOBJ backOldBitmap;
    HFONT normalFont;
    HFONT boldFont;
    COLORREF titleColor;
    int hoverIndex;
    int pressedIndex;
    BOOL quitOnDestroy;
    BOOL closeAfterAction;
    BOOL mouseTracking;
    WideString link;
    SIZE m_skinSize;  // of skinBitmap, taken when it is loaded
};

LRESULT CALLBACK PopupBoxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The program's one popup (report_box.cpp).
extern PopupBox g_PopupBox;
