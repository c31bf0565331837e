// Resource ids of Tagwell.
#pragma once

#define IDR_MANIFEST 1
// The id stays below 0xF000 with its low four bits zero, because the dialog masks nID with 0xFFF0
// before comparing.
#define IDM_ABOUTBOX 0x0010
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TAGWELL_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_PRINTER_LIST 1000
#define IDC_RFID_DATA 1001
#define IDC_MEMORY_BANK 1002
#define IDC_STORAGE_MODE 1003
#define IDC_STATUS_TEXT 1006

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
