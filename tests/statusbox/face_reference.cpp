/*
 * Draws a box's title and message with the stock GUI font so a test can build the face it expects:
 * DrawTexts picks the rectangle, flags and colour for each text, the message in bold.
 */
#include "face_reference.h"

namespace FaceReference {

void DrawText(HDC dc, const WCHAR *text, RECT rect, UINT flags, bool bold, COLORREF color)
{
    HFONT stock = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    HFONT made = NULL;
    // Bold copies the stock font and raises only its weight, so size and face match the title.
    if (bold) {
        LOGFONTW font;
        ZeroMemory(&font, sizeof(font));
        GetObjectW(stock, sizeof(font), &font);
        font.lfWeight = FW_BOLD;
        made = CreateFontIndirectW(&font);
    }
    HGDIOBJ oldFont = SelectObject(dc, made ? made : stock);
    // Transparent mode keeps the background already drawn under the text.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, color);
    DrawTextW(dc, text, -1, &rect, flags);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    // The made font is put back out of the DC before it is deleted.
    SelectObject(dc, oldFont);
    if (made)
        DeleteObject(made);
}

void DrawTexts(HDC dc, const WCHAR *title, const WCHAR *message, bool hovered)
{
    // An empty text draws nothing.
    if (title[0])
        DrawText(dc, title, kTitleBand, kTitleFlags, false, kTitleColor);
    if (message[0])
        DrawText(dc, message, kMessageRect, kMessageFlags, true, hovered ? kTextHoverColor : kTextColor);
}

}  // namespace FaceReference
