// Saves what a device context shows as a 24-bit BMP file, for a person to look at.
#pragma once

#include <windows.h>

// Copies width x height pixels at (x, y) of source into the file at path.
BOOL SaveBmpCapture(const WCHAR *path, HDC source, int x, int y, int width, int height);
