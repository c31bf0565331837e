/*
 * Lists the local and connected printers at level 2 with the usual pair of spooler calls, one to
 * size the buffer and one to fill it. Prints a one-page job through a printer device context so
 * that the spooler sees it under the given document name. PrintJob reports a failure to create the
 * DC or start the document in a message box without owner. Otherwise it ends the page and the
 * document and deletes the DC.
 */
#include "rfid_printer.h"
#include "convert.h"

namespace {
const DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
}

BOOL CRfidPrinter::GetPrinterList(std::vector<std::string> &list)
{
    DWORD needed = 0;
    DWORD returned = 0;
    ::EnumPrintersW(kEnumFlags, nullptr, 2, nullptr, 0, &needed, &returned);

    HANDLE heap = ::GetProcessHeap();
    BYTE *buffer = static_cast<BYTE *>(::HeapAlloc(heap, 0, needed));
    if (!buffer)
        return FALSE;

    BOOL ok = ::EnumPrintersW(kEnumFlags, nullptr, 2, buffer, needed, &needed, &returned);
    if (ok) {
        // Level 2 fills the buffer with an array of returned PRINTER_INFO_2W records, followed by
        // the strings those records point to.
        const PRINTER_INFO_2W *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer);
        // A name that does not convert is kept as an empty entry, so the list keeps one
        // entry per printer; it names no printer.
        for (DWORD i = 0; i < returned; ++i)
            list.push_back(static_cast<LPCSTR>(CW2A(info[i].pPrinterName)));
    }
    ::HeapFree(heap, 0, buffer);
    return ok ? TRUE : FALSE;
}

BOOL CRfidPrinter::PrintJob(LPCWSTR printerName, LPCWSTR docName)
{
    DOCINFOW di;
    di.cbSize = sizeof(di);
    di.lpszDocName = docName;
    di.lpszOutput = nullptr;
    di.lpszDatatype = nullptr;
    di.fwType = 0;

    HDC hdc = ::CreateDCW(L"winspool", printerName, nullptr, nullptr);
    if (!hdc) {
        ::MessageBoxW(nullptr, L"创建DC失败", kErrorCaption, MB_OK);
        return FALSE;
    }
    if (::StartDocW(hdc, &di) <= 0) {
        ::MessageBoxW(nullptr, L"启动打印作业失败", kErrorCaption, MB_OK);
        ::DeleteDC(hdc);
        return FALSE;
    }
    ::StartPage(hdc);
    ::SaveDC(hdc);

    LOGFONTW lf;
    ZeroMemory(&lf, sizeof(lf));
    // Height 20 and width 12 are logical units, which in the default mapping mode are printer
    // pixels.
    lf.lfHeight = 20;
    lf.lfWidth = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = ::CreateFontIndirectW(&lf);
    ::SelectObject(hdc, font);
    ::TextOutW(hdc, 100, 0, L"  ", 2);
    ::RestoreDC(hdc, -1);  // selects the font out again
    ::DeleteObject(font);

    ::EndPage(hdc);
    ::EndDoc(hdc);
    ::DeleteDC(hdc);
    return TRUE;
}
