// The popup's texts as plain GDI draws them, written out here from the box's look rather
// than taken from the popup's code: the reference that a box's face is compared with.
#pragma once

#include <windows.h>

namespace FaceReference {

const RECT kTitleBand = {33, 5, 230, 21};  // after the small icon, in a 280-pixel box
const RECT kMessageRect = {8, 26, 272, 46};
const UINT kTitleFlags = 0x40824;    // left, centred vertically, one line, no prefix, word ellipsis
const UINT kMessageFlags = 0x40825;  // the same, centred
const COLORREF kTitleColor = RGB(0, 0, 0);
const COLORREF kTextColor = RGB(12, 78, 124);
const COLORREF kTextHoverColor = RGB(22, 122, 235);

// Draws text into rect of dc in the default GUI font, at weight 700 when bold, with no
// background; the DC is left as it was.
void DrawText(HDC dc, const WCHAR *text, RECT rect, UINT flags, bool bold, COLORREF color);

// The title and the message drawn over a face that has neither.
void DrawTexts(HDC dc, const WCHAR *title, const WCHAR *message, bool hovered);

}  // namespace FaceReference
