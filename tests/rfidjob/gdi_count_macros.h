// Force-included into the printer sources of the test build: renames their calls to the
// recorders of gdi_count.h.
#pragma once

#include "gdi_count.h"

#define EnumPrintersW CountedEnumPrintersW
#define HeapAlloc CountedHeapAlloc
#define HeapFree CountedHeapFree
#define CreateDCW CountedCreateDCW
#define DeleteDC CountedDeleteDC
#define StartDocW CountedStartDocW
#define StartPage CountedStartPage
#define SaveDC CountedSaveDC
#define CreateFontIndirectW CountedCreateFontIndirectW
#define SelectObject CountedSelectObject
#define TextOutW CountedTextOutW
#define RestoreDC CountedRestoreDC
#define DeleteObject CountedDeleteObject
#define EndPage CountedEndPage
#define EndDoc CountedEndDoc
#define MessageBoxW CountedMessageBoxW
