#pragma once
// Version data, shared by the About box and the Windows resource script.
// Strings are UTF-8; only #defines, so the resource compiler can read it.

#define PELIDROME_VERSION_MAJOR 1
#define PELIDROME_VERSION_MINOR 0
#define PELIDROME_VERSION_PATCH 0
#define PELIDROME_VERSION_BUILD 1

// FILEVERSION / PRODUCTVERSION in the resource script's comma form.
#define PELIDROME_VERSION_NUMBERS 1, 0, 0, 1

// The string block "041104B0" (Japanese, Unicode); translation 0x0411, 0x04B0.
#define PELIDROME_VERSION_BLOCK "041104B0"
#define PELIDROME_VERSION_LANGUAGE 0x0411
#define PELIDROME_VERSION_CODEPAGE 0x04B0

#define PELIDROME_COMPANY_NAME ""
#define PELIDROME_FILE_DESCRIPTION "Pelidrome MFC ｱﾌﾟﾘｹｰｼｮﾝ"
#define PELIDROME_FILE_VERSION "1, 0, 0, 1"
#define PELIDROME_INTERNAL_NAME "Pelidrome"
#define PELIDROME_LEGAL_TRADEMARKS ""
#define PELIDROME_ORIGINAL_FILENAME "Pelidrome.EXE"
#define PELIDROME_PRODUCT_NAME "Pelidrome ｱﾌﾟﾘｹｰｼｮﾝ"
#define PELIDROME_PRODUCT_VERSION "1, 0, 0, 1"

// VS_FIXEDFILEINFO fields.
#define PELIDROME_FILEFLAGSMASK 0x3FL
#define PELIDROME_FILEFLAGS 0x0L
#define PELIDROME_FILEOS 0x4L
#define PELIDROME_FILETYPE 0x1L
#define PELIDROME_FILESUBTYPE 0x0L
