#include "popup_box.h"

#include <shellapi.h>

// Hit test, hover, press, click and drag of the box. The box never takes the capture:
// it sees the mouse only while the pointer is over it.

namespace {

const DWORD kHoverTimeMs = 1;

}  // namespace

int PopupBox::HitTest(int x, int y)
{
    POINT point = {x, y};
    for (int i = 0; i < itemCount; i++) {
        if (PtInRect(&items[i].rect, point))
            return i;
    }
    return -1;
}

int PopupBox::HitTestLParam(LPARAM lParam)
{
    // Signed, so a point left of or above the client area stays negative.
    return HitTest((short)LOWORD(lParam), (short)HIWORD(lParam));
}

void PopupBox::ChangeCursor(HCURSOR cursor)
{
    if (cursor == currentCursor)
        return;
    currentCursor = cursor;
    SetCursor(currentCursor);
}

LRESULT PopupBox::OnSetCursor(UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)message;
    (void)wParam;
    (void)lParam;
    SetCursor(currentCursor);
    return TRUE;
}

LRESULT PopupBox::OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = DefaultProc(message, wParam, lParam);

    if (!mouseTracking) {
        TRACKMOUSEEVENT track;
        ZeroMemory(&track, sizeof(track));
        track.cbSize = sizeof(track);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = hwnd;
        track.dwHoverTime = kHoverTimeMs;
        mouseTracking = TrackMouseEvent(&track);
    }

    int hit = HitTestLParam(lParam);
    if (hit == hoverIndex)
        return result;
    hoverIndex = hit;
    Refresh();
    ChangeCursor(hit == -1 || hit == kCloseBox ? arrowCursor : handCursor);
    return result;
}

LRESULT PopupBox::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = DefaultProc(message, wParam, lParam);

    int hit = HitTestLParam(lParam);
    if (hit != pressedIndex) {
        pressedIndex = hit;
        Refresh();
    }
    if (hit == -1) {
        // A press on no item drags the box: the system's move loop runs until the release.
        ReleaseCapture();
        SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    }
    return result;
}

LRESULT PopupBox::OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = DefaultProc(message, wParam, lParam);

    int hit = HitTestLParam(lParam);
    if (pressedIndex == -1)
        return result;
    // Posted, so the box is redrawn with nothing pressed before the click is handled.
    if (hit == pressedIndex)
        PostMessageW(hwnd, WM_POPUP_ITEM_CLICKED, (WPARAM)hit, lParam);
    pressedIndex = -1;
    Refresh();
    return result;
}

LRESULT PopupBox::OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnMouseLeave(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hoverIndex != -1 || pressedIndex != -1) {
        hoverIndex = -1;
        pressedIndex = -1;
        Refresh();
    }
    // No item is hovered any more, so the arrow is what comes back with the pointer.
    // The pointer is over another window now: its cursor is not touched here.
    currentCursor = arrowCursor;
    mouseTracking = FALSE;
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnItemClicked(UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)message;
    (void)lParam;
    int index = (int)wParam;
    if (index < 0 || index >= itemCount)
        return 0;
    if (index == kCloseBox) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    if (!link.IsEmpty())
        ShellExecuteW(NULL, L"Open", link.Get(), NULL, NULL, SW_SHOW);
    if (closeAfterAction)
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
}
