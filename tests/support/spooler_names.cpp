/*
 * Asks the spooler for local and connected printers (flags 2 | 4) at level 2 and returns their
 * names in the spooler's order.
 */
#include "spooler_names.h"

#include <windows.h>
#include <winspool.h>

std::vector<std::wstring> SpoolerNames()
{
    std::vector<std::wstring> names;
    DWORD needed = 0, returned = 0;
    // This call only learns the needed size.
    EnumPrintersW(6, nullptr, 2, nullptr, 0, &needed, &returned);
    // The extra byte keeps data() valid when needed is 0.
    std::vector<BYTE> buf(needed + 1);
    if (!EnumPrintersW(6, nullptr, 2, buf.data(), needed, &needed, &returned))
        return names;
    const PRINTER_INFO_2W *info = reinterpret_cast<const PRINTER_INFO_2W *>(buf.data());
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(info[i].pPrinterName);
    return names;
}
