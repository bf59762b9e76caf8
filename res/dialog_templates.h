#pragma once
// Dialog templates 100 and 102 as data: geometry in dialog units, texts in
// UTF-8, controls in template order (which is also the tab order).
#include <span>

namespace res {

enum class ControlKind {
    PushButton,
    DefPushButton,
    DropDownList,
    StaticText,
    StaticIcon,
    GroupBox,
    AutoCheckBox,
    Edit,
};

// Control styles that matter to how the control is built.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kDisabled = 1u << 2,
    kVCenter = 1u << 3,     // static text centred vertically in its box
    kNoPrefix = 1u << 4,    // static text: '&' is shown, not an access key
    kVScroll = 1u << 5,
    kMultiLine = 1u << 6,
    kAutoHScroll = 1u << 7,
    kWantReturn = 1u << 8,  // edit box keeps Enter (new line)
    kReadOnly = 1u << 9,
    kRight = 1u << 10,
    kBorder = 1u << 11,
};

inline constexpr int kNoId = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8; for StaticIcon the icon's resource ID as text
    int x, y, cx, cy;
    unsigned style;
};

struct DialogTemplate {
    int id;
    int x, y, cx, cy;
    const char* caption;
    const char* fontFace;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

extern const DialogTemplate kMainDialog;   // IDD_MAIN
extern const DialogTemplate kAboutDialog;  // IDD_ABOUTBOX

// Initial entries of the main dialog's two lists, in this order.
extern const std::span<const char* const> kPortEntries;
extern const std::span<const char* const> kSpeedEntries;

}  // namespace res
