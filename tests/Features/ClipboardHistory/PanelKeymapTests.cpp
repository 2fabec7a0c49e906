#include "Features/ClipboardHistory/PanelKeymap.h"

#include "Printers.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Key = PanelKey::Kind;
using Command = PanelCommand::Kind;

constexpr qint64 none = 0;
constexpr qint64 cmd = 1;
constexpr qint64 opt = 2;
constexpr qint64 ctrl = 4;
constexpr qint64 shift = 8;

struct KeymapCase {
    const char* name;
    PanelKey key;
    qint64 mask;
    std::optional<PanelCommand> expected;
};

class PanelKeymapRows : public ::testing::TestWithParam<KeymapCase> {};

TEST_P(PanelKeymapRows, GivesTheCommandOfTheExactMask) {
    const KeymapCase& row = GetParam();
    EXPECT_EQ(PanelKeymap::command(row.key, HotKeyCombo::Modifiers(row.mask)), row.expected);
}

PanelKey character(const char* text) {
    return PanelKey::character(QString::fromUtf8(text));
}

INSTANTIATE_TEST_SUITE_P(
    SpecialKeys, PanelKeymapRows,
    ::testing::Values(
        KeymapCase{"Return", Key::returnKey, none, Command::choose},
        KeymapCase{"CommandReturn", Key::returnKey, cmd, Command::chooseAlternate},
        KeymapCase{"OptionReturn", Key::returnKey, opt, Command::choosePlain},
        KeymapCase{"CommandShiftReturn", Key::returnKey, cmd | shift, std::nullopt},
        KeymapCase{"ShiftReturn", Key::returnKey, shift, std::nullopt},
        KeymapCase{"Escape", Key::escape, none, Command::close},
        KeymapCase{"CommandEscape", Key::escape, cmd, std::nullopt},
        KeymapCase{"Space", Key::space, none, Command::quickLook},
        KeymapCase{"CommandSpace", Key::space, cmd, std::nullopt},
        KeymapCase{"Tab", Key::tab, none, std::nullopt},
        KeymapCase{"ShiftTab", Key::tab, shift, std::nullopt},
        KeymapCase{"CommandBackspace", Key::deleteBackward, cmd, Command::delete_},
        KeymapCase{"CommandForwardDelete", Key::deleteForward, cmd, Command::delete_},
        KeymapCase{"Backspace", Key::deleteBackward, none, std::nullopt},
        KeymapCase{"CommandShiftBackspace", Key::deleteBackward, cmd | shift, std::nullopt},
        KeymapCase{"Up", Key::up, none, PanelCommand::move(PanelDirection::up)},
        KeymapCase{"Down", Key::down, none, PanelCommand::move(PanelDirection::down)},
        KeymapCase{"Left", Key::left, none, PanelCommand::move(PanelDirection::left)},
        KeymapCase{"Right", Key::right, none, PanelCommand::move(PanelDirection::right)},
        KeymapCase{"ShiftUp", Key::up, shift, PanelCommand::extend(PanelDirection::up)},
        KeymapCase{"ShiftDown", Key::down, shift, PanelCommand::extend(PanelDirection::down)},
        KeymapCase{"ShiftLeft", Key::left, shift, PanelCommand::extend(PanelDirection::left)},
        KeymapCase{"ShiftRight", Key::right, shift, PanelCommand::extend(PanelDirection::right)},
        KeymapCase{"CommandDown", Key::down, cmd, std::nullopt},
        KeymapCase{"ShiftOptionDown", Key::down, shift | opt, std::nullopt}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Characters, PanelKeymapRows,
    ::testing::Values(
        KeymapCase{"CommandOne", character("1"), cmd, PanelCommand::chooseIndex(1)},
        KeymapCase{"CommandNine", character("9"), cmd, PanelCommand::chooseIndex(9)},
        KeymapCase{"CommandZero", character("0"), cmd, std::nullopt},
        KeymapCase{"CommandTen", character("10"), cmd, std::nullopt},
        KeymapCase{"CommandShiftOne", character("1"), cmd | shift, std::nullopt},
        KeymapCase{"CommandC", character("c"), cmd, Command::copy},
        KeymapCase{"CommandCapitalC", character("C"), cmd, Command::copy},
        KeymapCase{"CommandOptionC", character("c"), cmd | opt, Command::copyPlain},
        KeymapCase{"CommandShiftC", character("c"), cmd | shift, std::nullopt},
        KeymapCase{"CommandX", character("x"), cmd, Command::cut},
        KeymapCase{"CommandZ", character("z"), cmd, Command::undo},
        KeymapCase{"CommandShiftZ", character("z"), cmd | shift, Command::redo},
        KeymapCase{"CommandShiftCapitalZ", character("Z"), cmd | shift, Command::redo},
        KeymapCase{"CommandA", character("a"), cmd, Command::selectAll},
        KeymapCase{"CommandF", character("f"), cmd, Command::focusSearch},
        KeymapCase{"CommandD", character("d"), cmd, Command::toggleFavorite},
        KeymapCase{"CommandO", character("o"), cmd, Command::open},
        KeymapCase{"CommandR", character("r"), cmd, Command::revealInFinder},
        KeymapCase{"CommandPlus", character("+"), cmd, Command::largerTiles},
        KeymapCase{"CommandEquals", character("="), cmd, Command::largerTiles},
        KeymapCase{"CommandShiftEquals", character("="), cmd | shift, Command::largerTiles},
        KeymapCase{"CommandShiftPlus", character("+"), cmd | shift, Command::largerTiles},
        KeymapCase{"CommandMinus", character("-"), cmd, Command::smallerTiles},
        KeymapCase{"CommandShiftMinus", character("-"), cmd | shift, std::nullopt},
        KeymapCase{"CommandComma", character(","), cmd, Command::openSettings},
        KeymapCase{"CommandW", character("w"), cmd, Command::close},
        KeymapCase{"CommandOptionK", character("k"), cmd | opt, Command::toggleKeepOnTop},
        KeymapCase{"CommandOptionP", character("p"), cmd | opt, Command::togglePause},
        KeymapCase{"CommandControlS", character("s"), cmd | ctrl, Command::toggleSidebar},
        KeymapCase{"CommandS", character("s"), cmd, std::nullopt},
        KeymapCase{"CommandShiftN", character("n"), cmd | shift, Command::newList},
        KeymapCase{"CommandN", character("n"), cmd, std::nullopt},
        KeymapCase{"TwoLetters", character("cc"), cmd, std::nullopt},
        KeymapCase{"EmptyText", character(""), cmd, std::nullopt},
        KeymapCase{"PlainLetter", character("c"), none, std::nullopt},
        KeymapCase{"ShiftLetter", character("C"), shift, std::nullopt},
        KeymapCase{"OptionLetter", character("c"), opt, std::nullopt},
        KeymapCase{"PlainDigit", character("1"), none, std::nullopt},
        KeymapCase{"ExtraControlOnCopy", character("c"), cmd | ctrl, std::nullopt}),
    test::CaseName());

TEST(PanelKeyTest, CharactersAreEqualByTextAndNamedKeysByKind) {
    EXPECT_EQ(PanelKey::character(QStringLiteral("a")), PanelKey::character(QStringLiteral("a")));
    EXPECT_NE(PanelKey::character(QStringLiteral("a")), PanelKey::character(QStringLiteral("A")));
    EXPECT_NE(PanelKey::character(QString()), PanelKey(Key::space));
    EXPECT_EQ(PanelKey(Key::space), PanelKey(Key::space));
}

TEST(PanelCommandTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(PanelCommand::chooseIndex(3), PanelCommand::chooseIndex(3));
    EXPECT_NE(PanelCommand::chooseIndex(3), PanelCommand::chooseIndex(4));
    EXPECT_NE(PanelCommand::move(PanelDirection::up), PanelCommand::extend(PanelDirection::up));
    EXPECT_NE(PanelCommand::move(PanelDirection::up), PanelCommand::move(PanelDirection::down));
    EXPECT_NE(PanelCommand(Command::copy), PanelCommand(Command::copyPlain));
}

} // namespace
} // namespace vellomira
