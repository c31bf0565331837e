/*
 * Copies a rectangle of a device context into a 24-bit DIB section and writes it out as a BMP file
 * in three parts: the file header, the info header, then the section's pixel bits.
 */
#include "bmp_capture.h"

BOOL SaveBmpCapture(const WCHAR *path, HDC source, int x, int y, int width, int height)
{
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the section bottom-up, which is the row order a BMP file stores, so
    // the bits can be written out unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;

    BOOL ok = FALSE;
    void *bits = NULL;
    HDC mem = CreateCompatibleDC(source);
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (mem && dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, width, height, source, x, y, SRCCOPY);
        // GdiFlush makes sure a batched BitBlt has reached the bits before they are read.
        GdiFlush();
        // The section is put back out of the DC so it can be deleted below.
        SelectObject(mem, old);

        // Each row is padded to 4 bytes. For example, width 10 gives 30 bytes, which rounds up to
        // 32.
        DWORD size = ((width * 3 + 3) & ~3) * height;
        BITMAPFILEHEADER file;
        ZeroMemory(&file, sizeof file);
        file.bfType = 0x4D42;  // "BM"
        // 14 + 40 = 54 bytes, because a 24-bit BMP has no color table.
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + size;
        HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written;
            ok = WriteFile(out, &file, sizeof file, &written, NULL) &&
                 WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, NULL) &&
                 WriteFile(out, bits, size, &written, NULL);
            CloseHandle(out);
        }
    }
    // Cleanup runs on every path. ok stays FALSE unless the file and all three writes succeeded.
    if (dib)
        DeleteObject(dib);
    if (mem)
        DeleteDC(mem);
    return ok;
}
