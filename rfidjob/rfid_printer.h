// CRfidPrinter: the printer list and the one-page job whose document name carries an RFID request.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <string>
#include <vector>

// Whole document name including its NUL.
const int kDocNameChars = 130;

// The caption of every error box of the program.
const WCHAR kErrorCaption[] = L"错误报告";

class CRfidPrinter
{
public:
    // Appends the names of the local and connected printers, in the spooler's order, as
    // 8-bit text in the thread's ANSI code page. FALSE, with the list unchanged, when the
    // printers cannot be read.
    BOOL GetPrinterList(std::vector<std::string> &list);

    // Prints one page holding two blanks under the given document name. FALSE, after an
    // error box without owner, when the printer or the document cannot be opened.
    BOOL PrintJob(LPCWSTR printerName, LPCWSTR docName);

    WCHAR m_szDocName[kDocNameChars] = {};
    std::vector<std::string> m_printerList;
};

extern CRfidPrinter g_printer;
