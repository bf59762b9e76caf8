/*
 * Describes the main and About dialogs as constant tables and supplies the entries for the main
 * dialog's two lists. The exported templates and spans only point into the arrays here, which have
 * static storage, so they stay valid for the whole run and take their lengths from the arrays.
 */
#include "res/dialog_templates.h"

#include <array>

#include "res/line_speeds.h"
#include "res/resource_ids.h"
#include "res/version.h"

namespace res {
namespace {

using K = ControlKind;

constexpr const char* kDialogFont = "ＭＳ Ｐゴシック";

// The LED labels run against the port numbers: D4 is PO4 and D1 is PO7. The drop-downs have empty
// texts because their entries come from kPortEntries and kSpeedEntries. Their heights of 100 and
// 104 include the opened list, which is why they reach past the dialog's 201 units.
constexpr ControlTemplate kMainControls[] = {
    {IDCANCEL, K::PushButton, "終了", 238, 180, 50, 14, 0},
    {IDC_PORT, K::DropDownList, "", 34, 180, 40, 100, 0},
    {IDC_SPEED, K::DropDownList, "", 116, 180, 44, 104, 0},
    {kNoId, K::StaticText, "bps", 162, 180, 14, 12, kVCenter},
    {kNoId, K::StaticText, "通信速度", 84, 180, 30, 14, kVCenter},
    {kNoId, K::StaticText, "ポート", 12, 180, 20, 12, kVCenter},
    {IDC_PO4, K::AutoCheckBox, "D4(PO4)", 18, 152, 34, 12, 0},
    {IDC_PO5, K::AutoCheckBox, "D3(PO5)", 56, 152, 36, 12, 0},
    {IDC_PO6, K::AutoCheckBox, "D2(PO6)", 94, 152, 36, 12, 0},
    {IDC_PO7, K::AutoCheckBox, "D1(PO7)", 134, 152, 36, 12, 0},
    {kNoId, K::GroupBox, "ポート出力", 12, 102, 168, 68, 0},
    {kNoId, K::StaticText,
     "下のチェックボックスでPO4～PO7を制御します。\n\nチェックしたビットと対応するLEDが点灯します。", 20, 116, 152, 32,
     0},
    {IDC_LCD_TEXT, K::Edit, "", 38, 70, 82, 20, kMultiLine | kAutoHScroll},
    {kNoId, K::GroupBox, "ADC", 194, 102, 94, 68, 0},
    {kNoId, K::StaticText, "℃", 252, 150, 10, 14, kVCenter},
    {kNoId, K::StaticText, "サーミスタで読み取った、\nおよその気温を表示します。", 200, 116, 82, 30, 0},
    {IDC_TEMPERATURE, K::Edit, "", 222, 150, 26, 12, kReadOnly | kRight | kAutoHScroll},
    {IDC_CONNECT, K::PushButton, "接続", 184, 180, 50, 14, 0},
    {IDC_APPLY, K::PushButton, "適用", 122, 76, 30, 14, kDisabled},
    {kNoId, K::GroupBox, "LCD", 12, 8, 168, 90, 0},
    {kNoId, K::StaticText,
     "下のエディットボックスの文字をLCDに表示します。\n\n文字列を入力して適用ボタンを押してください。\n\n"
     "使用できるのは半角文字だけです。",
     18, 22, 148, 42, 0},
};

constexpr ControlTemplate kAboutControls[] = {
    {kNoId, K::StaticIcon, "128", 11, 17, 20, 20, 0},
    {kNoId, K::StaticText, "Pelidrome Version " PELIDROME_VERSION_SHORT, 40, 10, 119, 8, kNoPrefix},
    {kNoId, K::StaticText, "I/Oボード制御プログラム", 40, 25, 119, 8, 0},
    {IDOK, K::DefPushButton, "OK", 178, 7, 50, 14, 0},
};

constexpr std::array<const char*, 9> kPorts{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
// Built at compile time from kLineSpeeds, so a list index and BitsPerSecondAt cannot drift apart:
// index 4 shows "38400" and maps to 38400. A speed added to that table appears here without
// further edits.
constexpr auto kSpeeds = [] {
    std::array<const char*, kLineSpeeds.size()> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = kLineSpeeds[i].text;
    return texts;
}();

}  // namespace

const DialogTemplate kMainDialog{IDD_MAIN, 0, 0, 302, 201, "Pelidrome", kDialogFont, 9, kMainControls};
const DialogTemplate kAboutDialog{IDD_ABOUTBOX,  0, 0, 235, 55, "Pelidromeのﾊﾞｰｼﾞｮﾝ情報", kDialogFont, 9,
                                  kAboutControls};

const std::span<const char* const> kPortEntries{kPorts};
const std::span<const char* const> kSpeedEntries{kSpeeds};

}  // namespace res
