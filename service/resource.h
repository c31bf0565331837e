// Resource ids of Watchpost. The class name, its menu and its accelerators share 109, the
// title string and the About box share 103.
#pragma once

#define IDS_APP_TITLE 103
#define IDD_ABOUTBOX 103
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDI_WATCHPOST 107
#define IDI_SMALL 108
#define IDS_CLASS_NAME 109
#define IDR_MAINFRAME 109

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
