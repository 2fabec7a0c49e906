#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

TEST(KeyboardLayoutTest, LabelsComeFromSpecialKeysTheLayoutOrTheAnsiPositions) {
    MemoryKeyboardLayout layout;
    layout.setCharacter(10, QStringLiteral("§"));
    layout.setCharacter(93, QStringLiteral("\u0001"));
    layout.setCharacter(94, QStringLiteral("\u00a0"));
    layout.setCharacter(95, QStringLiteral("ß"));
    layout.setCharacter(1, QStringLiteral(" "));
    layout.setCharacter(49, QStringLiteral("x"));
    layout.removeCharacter(2);
    struct Case {
        const char* name;
        quint16 keyCode;
        QString label;
    };
    const Case cases[] = {
        {"spaceIsFixed", 49, QStringLiteral("Espacio")},
        {"returnIsFixed", 36, QStringLiteral("Intro")},
        {"f5IsFixed", 96, QStringLiteral("F5")},
        {"forwardDelete", 117, QStringLiteral("Supr")},
        {"backspace", 51, QStringLiteral("Retroceso")},
        {"pageDown", 121, QStringLiteral("AvPág")},
        {"layoutLetterUpperCased", 0, QStringLiteral("A")},
        {"layoutDigit", 18, QStringLiteral("1")},
        {"layoutSymbol", 10, QStringLiteral("§")},
        {"upperCasingMayLengthen", 95, QStringLiteral("SS")},
        {"controlCharacterGivesNumber", 93, QStringLiteral("#93")},
        {"whiteSpaceGivesNumber", 94, QStringLiteral("#94")},
        {"whiteSpaceFallsBackToAnsi", 1, QStringLiteral("S")},
        {"nothingFallsBackToAnsi", 2, QStringLiteral("D")},
        {"unknownGivesNumber", 110, QStringLiteral("#110")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeyboardLayout::keyLabel(layout, row.keyCode), row.label);
    }
    layout.clear();
    EXPECT_EQ(KeyboardLayout::keyLabel(layout, 9), QStringLiteral("V"));
    EXPECT_EQ(KeyboardLayout::keyLabel(layout, 50), QStringLiteral("#50"));
}

TEST(KeyboardLayoutTest, TheKeyThatTypesACharacterFollowsTheLayout) {
    MemoryKeyboardLayout layout;
    EXPECT_EQ(KeyboardLayout::keyCode(layout, QStringLiteral("v"), 9), 9);
    // The text is not lower-cased: callers pass lower-case text.
    EXPECT_EQ(KeyboardLayout::keyCode(layout, QStringLiteral("V"), 77), 77);

    // A Dvorak-like layout types v on the key at the ANSI position of the full stop.
    layout.setCharacter(9, QStringLiteral("k"));
    layout.setCharacter(47, QStringLiteral("v"));
    EXPECT_EQ(KeyboardLayout::keyCode(layout, QStringLiteral("v"), 9), 47);

    // A layout whose keys type upper-case letters still matches, lower-cased.
    layout.setCharacter(47, QStringLiteral("V"));
    EXPECT_EQ(KeyboardLayout::keyCode(layout, QStringLiteral("v"), 9), 47);

    // No key types it: the fallback. Every key was asked.
    layout.removeCharacter(47);
    const int before = layout.lookupCount();
    EXPECT_EQ(KeyboardLayout::keyCode(layout, QStringLiteral("v"), 9), 9);
    EXPECT_EQ(layout.lookupCount() - before, 128);
}

} // namespace
} // namespace vellomira
