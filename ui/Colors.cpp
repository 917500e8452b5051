/*
 * Turns the colours of form files into colours Qt can draw. A name is first looked up in a fixed
 * table to give a TColor, and the sign of that number then decides whether it is split into red,
 * green and blue or matched to a role of the given palette. Nothing is kept between calls, so a
 * system colour follows whichever palette the caller passes.
 */
#include "Colors.h"

#include <array>
#include <utility>

namespace quillbox {

namespace {

// The size is spelled out, 16 RGB names and 21 system names, so it has to grow with each name
// added.
constexpr std::array<std::pair<std::string_view, TColor>, 37> colorNames{{
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
}};

} // namespace

// The match is exact, case included: "clNavy" is found, "clnavy" is not.
std::optional<TColor> colorByName(std::string_view name)
{
    for (const auto& [colorName, value] : colorNames)
        if (colorName == name)
            return value;
    return std::nullopt;
}

QColor toQColor(TColor color, const QPalette& palette)
{
    if (color >= 0) {
        const auto rgb = static_cast<std::uint32_t>(color);
        // Red is the lowest byte: clTeal, 0x808000, gives red 0x00, green 0x80 and blue 0x80.
        return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>((rgb >> 16) & 0xFF));
    }
    switch (color) {
    case clBackground:
    case clAppWorkSpace:
        return palette.color(QPalette::Mid);
    case clActiveCaption:
    case clHighlight:
        return palette.color(QPalette::Highlight);
    case clInactiveCaption:
    case clInactiveBorder:
    case clActiveBorder:
    case clScrollBar:
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clMenu:
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowFrame:
        return palette.color(QPalette::Shadow);
    case clMenuText:
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clCaptionText:
    case clHighlightText:
        return palette.color(QPalette::HighlightedText);
    case clBtnShadow:
        return palette.color(QPalette::Dark);
    // The Disabled group is named outright, so this text is grey even when the palette's current
    // group is an active one.
    case clGrayText:
    case clInactiveCaptionText:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    case clBtnHighlight:
        return palette.color(QPalette::Light);
    // A negative number without a name, such as -22, is drawn as window text instead of failing.
    default:
        return palette.color(QPalette::WindowText);
    }
}

} // namespace quillbox
