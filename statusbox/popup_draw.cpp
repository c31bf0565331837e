/*
 * Paints the popup into an off-screen back buffer and copies that buffer to the window. Render
 * builds the buffer from the skin bitmap: a nine-grid frame stretched to the client size, a title
 * band with the small icon and the window text, then the two button items and the two text items.
 * Each item takes its look from the hover and pressed indexes that the mouse handlers keep.
 * Refresh re-renders and pushes the whole buffer to the window, while OnPaint and OnEraseBkgnd
 * only copy from it, rendering first when no buffer exists yet. Every copy from the skin goes
 * through SkinHolds.
 */
#include "popup_box.h"

namespace {

// Frame tile at the skin's origin, 80x60. The inner rect splits it into 35-pixel left and right
// borders, a 25-pixel top, a 30-pixel bottom and a 10x5 middle.
const RECT kFrameOuter = {0, 0, 80, 60};
const RECT kFrameInner = {35, 25, 45, 30};
// Key colour handed to DrawNineGrid; TransparentBlt skips pixels of this colour in the frame's
// corner pieces.
const COLORREF kSkinKeyColor = RGB(255, 0, 255);
const int kTitleLeft = 8;
const int kTitleTop = 5;
// The title band runs from x 8 to 50 pixels short of the right edge, and from y 5 to y 21. For a
// 280-wide client that is x 8 to 230.
const int kTitleRightMargin = 50;
const int kTitleBottom = 21;
const int kIconSize = 16;
// The icon is drawn at 16x16, and the title text then starts 25 pixels further right, leaving a
// 9-pixel gap.
const int kIconAdvance = 25;
// One line, vertically centred, ending in an ellipsis when too long, with '&' drawn as itself.
const UINT kTitleFlags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS;
const UINT kMessageFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS;
// The detail text wraps at word breaks from the top-left of its rect.
const UINT kDetailFlags = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_WORD_ELLIPSIS;
const COLORREF kTextColor = RGB(12, 78, 124);
const COLORREF kTextHoverColor = RGB(22, 122, 235);
// Rows where the close-box and view-button strips start. Each strip holds the normal, hover and
// pressed cells side by side, one item width apart.
const int kCloseBoxSkinRow = 60;
const int kViewButtonSkinRow = 80;

// Selects an object into a DC for one scope.
class SelectGuard {
public:
    // Keeps the object that SelectObject displaced so the destructor can put it back. A failed
    // select returns NULL, and then nothing is restored.
    SelectGuard(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~SelectGuard()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
    }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

}  // namespace

// One rule for every copy from the skin: a piece whose source is not wholly inside the
// bitmap is not drawn at all. Nothing reads outside the skin, and no piece is shown cut
// (a cut edge would also be stretched to another scale); the frame shows in its place.
BOOL PopupBox::SkinHolds(int x, int y, int width, int height)
{
    // Example: a 50x20 cell at column 100 of a 150-wide skin passes, since 100 + 50 = 150. At
    // column 101 it is skipped. With no skin bitmap every piece fails.
    return skinBitmap && x >= 0 && y >= 0 && width > 0 && height > 0 &&
           x + width <= m_skinSize.cx && y + height <= m_skinSize.cy;
}

int PopupBox::Render()
{
    // Without a skin DC nothing can be drawn. Returning 0 makes Refresh stop and makes the paint
    // handlers fall back to default handling.
    if (!skinDC)
        return 0;

    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    int w = client.right - client.left;
    int h = client.bottom - client.top;

    // The buffer is made only once, at the client size of the first render and compatible with the
    // screen; later renders draw into the same bitmap. TRANSPARENT text mode keeps the frame
    // visible behind the glyphs.
    if (!backDC) {
        HDC screen = GetDC(NULL);
        backDC = CreateCompatibleDC(screen);
        backBitmap = CreateCompatibleBitmap(screen, w, h);
        backOldBitmap = SelectObject(backDC, backBitmap);
        ReleaseDC(NULL, screen);
        SetBkMode(backDC, TRANSPARENT);
    }

    // The frame goes first, because everything else is drawn over it.
    DrawNineGrid(backDC, client, kFrameOuter, kFrameInner, kSkinKeyColor);

    RECT band = MakeRect(kTitleLeft, kTitleTop, w - kTitleRightMargin, kTitleBottom);
    // The window's own small icon wins and appIcon is the fallback. With neither, the title starts
    // at the band's left edge.
    HICON icon = (HICON)SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0);
    if (!icon)
        icon = appIcon;
    if (icon) {
        DrawIconEx(backDC, band.left, band.top, icon, kIconSize, kIconSize, 0, NULL, DI_NORMAL);
        band.left += kIconAdvance;
    }

    // The title is copied into a zeroed buffer of length+1 characters. An empty title or a failed
    // allocation draws no title text.
    int length = GetWindowTextLengthW(hwnd);
    if (length != 0) {
        WCHAR *title = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(WCHAR));
        if (title) {
            GetWindowTextW(hwnd, title, length + 1);
            // The guard restores the previous font when this block ends.
            SelectGuard font(backDC, normalFont);
            SetTextColor(backDC, titleColor);
            DrawTextW(backDC, title, -1, &band, kTitleFlags);
        }
        HeapFree(GetProcessHeap(), 0, title);
    }

    // Items are drawn by fixed index, so items must hold kPopupItemCount entries, with the item at
    // index i of kind i.
    DrawButtonItem(backDC, items[kCloseBox]);
    DrawButtonItem(backDC, items[kViewButton]);
    DrawTextItem(backDC, items[kMessageText]);
    DrawTextItem(backDC, items[kDetailText]);
    return 1;
}

// Returns 1 even while the window is hidden. The buffer is still brought up to date, so the next
// WM_PAINT shows the current state.
int PopupBox::Refresh()
{
    if (!IsAlive())
        return 0;
    if (!Render())
        return 0;
    if (!IsWindowVisible(hwnd))
        return 1;

    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    HDC windowDC = GetDC(hwnd);
    // The whole client area is copied, since any item may have changed its state.
    BitBlt(windowDC, 0, 0, client.right - client.left, client.bottom - client.top, backDC, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, windowDC);
    return 1;
}

// Splits outer into nine pieces along the edges of inner. Corners are drawn at their own size,
// edges are stretched along one axis, and the middle is stretched both ways to fill dest. Example
// with the frame tile and a 280x80 dest: Mw = 280-35-35 = 210 and Mh = 80-25-30 = 25, so the 10x5
// centre is stretched to 210x25.
void PopupBox::DrawNineGrid(HDC target, RECT dest, RECT outer, RECT inner, COLORREF key)
{
    const int L = inner.left - outer.left;
    const int R = outer.right - inner.right;
    const int T = inner.top - outer.top;
    const int B = outer.bottom - inner.bottom;
    const int Sw = inner.right - inner.left;
    const int Sh = inner.bottom - inner.top;
    const int Mw = (dest.right - dest.left) - L - R;
    const int Mh = (dest.bottom - dest.top) - T - B;

    // keyed chooses TransparentBlt over StretchBlt. dx..dh is the destination and sx..sh the
    // source in the skin.
    struct Piece {
        BOOL keyed;
        int dx, dy, dw, dh;
        int sx, sy, sw, sh;
    };
    const Piece pieces[9] = {
        {TRUE, dest.left, dest.top, L, T, outer.left, outer.top, L, T},
        {FALSE, dest.left + L, dest.top, Mw, T, inner.left, outer.top, Sw, T},
        {TRUE, dest.right - R, dest.top, R, T, inner.right, outer.top, R, T},
        {FALSE, dest.left, dest.top + T, L, Mh, outer.left, inner.top, L, Sh},
        {FALSE, dest.left + L, dest.top + T, Mw, Mh, inner.left, inner.top, Sw, Sh},
        {FALSE, dest.right - R, dest.top + T, R, Mh, inner.right, inner.top, R, Sh},
        {TRUE, dest.left, dest.bottom - B, L, B, outer.left, inner.bottom, L, B},
        {FALSE, dest.left + L, dest.bottom - B, Mw, B, inner.left, inner.bottom, Sw, B},
        {TRUE, dest.right - R, dest.bottom - B, R, B, inner.right, inner.bottom, R, B},
    };
    for (int i = 0; i < 9; i++) {
        const Piece &p = pieces[i];
        // A box smaller than the borders gives empty middles.
        if (p.dw <= 0 || p.dh <= 0 || !SkinHolds(p.sx, p.sy, p.sw, p.sh))
            continue;
        // Only the four corners are keyed, so key-coloured pixels there leave the target
        // unchanged. The other five pieces copy every pixel.
        if (p.keyed)
            TransparentBlt(target, p.dx, p.dy, p.dw, p.dh, skinDC, p.sx, p.sy, p.sw, p.sh, key);
        else
            StretchBlt(target, p.dx, p.dy, p.dw, p.dh, skinDC, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
    }
}

// Picks the skin cell by state, and pressed beats hover. Example: an item 40 wide reads column 40
// of its row when hovered and column 80 when pressed. Returns FALSE, drawing nothing, when the
// cell is not wholly in the skin.
BOOL PopupBox::DrawButtonItem(HDC target, const PopupItem &item)
{
    int row = item.kind == kCloseBox ? kCloseBoxSkinRow : kViewButtonSkinRow;
    int column = 0;
    // The indexes are compared with item.kind, which works because the item at index i has kind i.
    if (pressedIndex == item.kind)
        column = 2 * item.width;
    else if (hoverIndex == item.kind)
        column = item.width;

    if (!SkinHolds(column, row, item.width, item.height))
        return FALSE;
    return BitBlt(target, item.x, item.y, item.width, item.height, skinDC, column, row, SRCCOPY);
}

void PopupBox::DrawTextItem(HDC target, const PopupItem &item)
{
    // An empty text leaves the frame showing where the item would be.
    if (item.text.IsEmpty())
        return;
    // The message text is bold, centred and kept on one line. The detail text uses the normal font
    // and wraps.
    HFONT font = item.kind == kMessageText ? boldFont : normalFont;
    UINT flags = item.kind == kMessageText ? kMessageFlags : kDetailFlags;
    // The colour is set outside the guard, so it stays set on the target after the call.
    SetTextColor(target, hoverIndex == item.kind ? kTextHoverColor : kTextColor);
    SelectGuard selected(target, font);
    // DrawTextW takes a non-const rect, and item is const, so a local copy is passed.
    RECT rect = item.rect;
    DrawTextW(target, item.text.Get(), -1, &rect, flags);
}

// Copies only the invalid rectangle from the buffer. If no buffer exists and Render fails, default
// handling takes the message.
LRESULT PopupBox::OnPaint(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!backDC && !Render())
        return DefaultProc(message, wParam, lParam);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    const RECT &r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, backDC, r.left, r.top, SRCCOPY);
    EndPaint(hwnd, &paint);
    return 0;
}

// wParam is the DC to erase. The buffer is blitted straight into it, and returning 1 tells the
// system the background is done.
LRESULT PopupBox::OnEraseBkgnd(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!backDC && !Render())
        return DefaultProc(message, wParam, lParam);

    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    BitBlt((HDC)wParam, 0, 0, client.right - client.left, client.bottom - client.top, backDC, 0, 0, SRCCOPY);
    return 1;
}
