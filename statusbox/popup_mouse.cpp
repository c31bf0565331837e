#include "popup_box.h"

// Mouse handling of the box: until hover, press and click are built, every mouse message
// the table routes here gets default processing.

LRESULT PopupBox::OnSetCursor(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnMouseLeave(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(message, wParam, lParam);
}

LRESULT PopupBox::OnItemClicked(UINT message, WPARAM wParam, LPARAM lParam)
{
    DefaultProc(message, wParam, lParam);
    return 0;
}
