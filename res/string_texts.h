#pragma once
// The string table's texts (UTF-8). Only #defines, so the Windows resource
// script builds its STRINGTABLE from the same texts.

#define PELIDROME_TEXT_ABOUTBOX "Pelidrome のﾊﾞｰｼﾞｮﾝ情報(&A)..."
#define PELIDROME_TEXT_COMM_ERROR "通信エラーが発生しました。"
