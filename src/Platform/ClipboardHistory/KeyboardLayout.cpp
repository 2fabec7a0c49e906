#include "Platform/ClipboardHistory/KeyboardLayout.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Host/KeyboardLayoutService.h"

#include <QList>
#include <array>
#include <utility>

namespace vellomira {

namespace {

// The names the Linux desktop gives these keys in Spanish, as its shortcut editors show them.
constexpr std::array<std::pair<quint16, const char16_t*>, 27> specialKeys = {{
    {49, u"Espacio"}, {36, u"Intro"},   {76, u"Intro"}, {48, u"Tab"},    {51, u"Retroceso"},
    {117, u"Supr"},   {53, u"Esc"},     {123, u"←"},    {124, u"→"},     {125, u"↓"},
    {126, u"↑"},      {115, u"Inicio"}, {119, u"Fin"},  {116, u"RePág"}, {121, u"AvPág"},
    {122, u"F1"},     {120, u"F2"},     {99, u"F3"},    {118, u"F4"},    {96, u"F5"},
    {97, u"F6"},      {98, u"F7"},      {100, u"F8"},   {101, u"F9"},    {109, u"F10"},
    {103, u"F11"},    {111, u"F12"},
}};

constexpr std::array<std::pair<quint16, char>, 36> ansiFallback = {{
    {0, 'A'},  {11, 'B'}, {8, 'C'},  {2, 'D'},  {14, 'E'}, {3, 'F'},  {5, 'G'},  {4, 'H'},
    {34, 'I'}, {38, 'J'}, {40, 'K'}, {37, 'L'}, {46, 'M'}, {45, 'N'}, {31, 'O'}, {35, 'P'},
    {12, 'Q'}, {15, 'R'}, {1, 'S'},  {17, 'T'}, {32, 'U'}, {9, 'V'},  {13, 'W'}, {7, 'X'},
    {16, 'Y'}, {6, 'Z'},  {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'},
    {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'},
}};

bool startsWithControlCharacter(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    return !scalars.isEmpty() &&
           QChar::category(static_cast<char32_t>(scalars.front())) == QChar::Other_Control;
}

} // namespace

std::optional<QString> KeyboardLayout::specialKeyLabel(quint16 keyCode) {
    for (const auto& [code, label] : specialKeys) {
        if (code == keyCode) {
            return QString::fromUtf16(label);
        }
    }
    return std::nullopt;
}

std::optional<QString> KeyboardLayout::ansiFallbackLabel(quint16 keyCode) {
    for (const auto& [code, label] : ansiFallback) {
        if (code == keyCode) {
            return QString(QLatin1Char(label));
        }
    }
    return std::nullopt;
}

std::optional<QString> KeyboardLayout::character(KeyboardLayoutService& layout, quint16 keyCode) {
    std::optional<QString> text = layout.character(keyCode);
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString KeyboardLayout::keyLabel(KeyboardLayoutService& layout, quint16 keyCode) {
    if (auto special = specialKeyLabel(keyCode)) {
        return *special;
    }
    if (const auto text = character(layout, keyCode)) {
        const QString upper = text->toUpper();
        if (!startsWithControlCharacter(upper) && !upper.trimmed().isEmpty()) {
            return upper;
        }
    }
    if (auto fallback = ansiFallbackLabel(keyCode)) {
        return *fallback;
    }
    return QLatin1Char('#') + QString::number(keyCode);
}

QString KeyboardLayout::label(KeyboardLayoutService& layout, const HotKeyCombo& combo) {
    return HotKeyCombo::notation(combo.modifiers, keyLabel(layout, combo.keyCode));
}

quint16 KeyboardLayout::keyCode(KeyboardLayoutService& layout, const QString& text,
                                quint16 fallback) {
    for (quint16 code = 0; code <= 127; ++code) {
        const std::optional<QString> typed = character(layout, code);
        if (typed && typed->toLower() == text) {
            return code;
        }
    }
    return fallback;
}

} // namespace vellomira
