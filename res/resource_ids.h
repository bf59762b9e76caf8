#pragma once
// Resource identifiers. Plain #defines so the Windows resource compiler can
// read this file too. The control IDs are also the wx window IDs; all of them
// lie below wxID_LOWEST (4999), so none collides with wx's stock IDs.

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MAIN 102
#define IDR_MAINFRAME 128
#define IDS_COMM_ERROR 10000

// System-menu command of the About entry (a multiple of 16).
#define IDM_ABOUTBOX 0x0010
// The history window's entry, beside it.
#define IDM_HISTORY 0x0020

#define IDOK 1
#define IDCANCEL 2
#define IDC_CONNECT 3
#define IDC_PORT 1000
#define IDC_SPEED 1001
#define IDC_PO4 1002
#define IDC_PO5 1003
#define IDC_PO6 1004
#define IDC_PO7 1005
#define IDC_LCD_TEXT 1006
#define IDC_TEMPERATURE 1008
#define IDC_APPLY 1009
