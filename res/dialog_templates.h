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

// Control styles that matter to how the control is built. Every control
// is a tab stop in template order; the LCD box keeps Enter through the
// dialog's key handling.
enum ControlStyle : unsigned {
    kDisabled = 1u << 0,
    kVCenter = 1u << 1,   // static text centred vertically in its box
    kNoPrefix = 1u << 2,  // static text: '&' is shown, not an access key
    kMultiLine = 1u << 3,
    kAutoHScroll = 1u << 4,
    kReadOnly = 1u << 5,
    kRight = 1u << 6,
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
