#include "Features/FinderKeys/FinderKeysInterceptor.h"

#include "Host/InputEvent.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <vector>

namespace vellomira {
namespace {

using Action = FinderKeyAction;
namespace Flags = InputEventFlags;

constexpr std::int64_t returnKey = 36;
constexpr std::int64_t keypadEnter = 76;
constexpr std::int64_t f2Key = 120;
constexpr std::int64_t forwardDelete = 117;
constexpr std::int64_t backspace = 51;
constexpr std::int64_t tabKey = 48;
constexpr std::int64_t escapeKey = 53;
constexpr std::int64_t letterA = 0;

const std::set<FinderKey> allKeys(allFinderKeys.begin(), allFinderKeys.end());

// The file manager is in front, has the key and a fresh view with a selection.
constexpr FinderKeysContext ready{true, true, true, true};

struct KeyDownCase {
    const char* name;
    std::int64_t keyCode;
    std::uint64_t flags;
    bool isAutorepeat;
    std::set<FinderKey> enabledKeys;
    FinderKeysContext context;
    Action expected;
};

class FinderKeysKeyDownTest : public ::testing::TestWithParam<KeyDownCase> {};

// One fresh key-down, and then its release: a key taken over swallows its release, any
// other key lets it pass.
TEST_P(FinderKeysKeyDownTest, DecidesAFreshKeyDown) {
    const KeyDownCase& c = GetParam();
    FinderKeysInterceptor interceptor;
    EXPECT_EQ(interceptor.keyDown(c.keyCode, c.flags, c.isAutorepeat, c.enabledKeys, c.context),
              c.expected);
    const bool takenOver = c.expected == Action::open || c.expected == Action::rename ||
                           c.expected == Action::moveToTrash;
    EXPECT_EQ(interceptor.keyUp(c.keyCode), takenOver ? Action::suppress : Action::pass);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FinderKeysKeyDownTest,
    ::testing::Values(
        KeyDownCase{"ReturnOpens", returnKey, 0, false, allKeys, ready, Action::open},
        KeyDownCase{"KeypadEnterOpens", keypadEnter, Flags::numericPad, false, allKeys, ready,
                    Action::open},
        KeyDownCase{"F2Renames", f2Key, Flags::secondaryFn, false, allKeys, ready, Action::rename},
        KeyDownCase{"ForwardDeleteTrashes", forwardDelete, Flags::secondaryFn, false, allKeys,
                    ready, Action::moveToTrash},
        KeyDownCase{"BackspacePasses", backspace, 0, false, allKeys, ready, Action::pass},
        KeyDownCase{"OtherKeyPasses", letterA, 0, false, allKeys, ready, Action::pass},
        KeyDownCase{"ReturnWithCapsLockOpens", returnKey, Flags::alphaShift, false, allKeys, ready,
                    Action::open},
        KeyDownCase{"CommandReturnInvalidates", returnKey, Flags::command, false, allKeys, ready,
                    Action::invalidateContext},
        KeyDownCase{"ControlReturnInvalidates", returnKey, Flags::control, false, allKeys, ready,
                    Action::invalidateContext},
        KeyDownCase{"CommandReturnRepeatInvalidates", returnKey, Flags::command, true, allKeys,
                    ready, Action::invalidateContext},
        KeyDownCase{"ShiftReturnPasses", returnKey, Flags::shift, false, allKeys, ready,
                    Action::pass},
        KeyDownCase{"OptionReturnPasses", returnKey, Flags::alternate, false, allKeys, ready,
                    Action::pass},
        KeyDownCase{"TabInvalidatesWithoutSelection", tabKey, 0, false, allKeys,
                    FinderKeysContext{true, true, false, false}, Action::invalidateContext},
        KeyDownCase{"EscapeInvalidates", escapeKey, 0, false, allKeys, ready,
                    Action::invalidateContext},
        KeyDownCase{"TabPassesWhenNotFrontmost", tabKey, 0, false, allKeys,
                    FinderKeysContext{false, true, true, true}, Action::pass},
        KeyDownCase{"EscapePassesWhenAddressedElsewhere", escapeKey, 0, false, allKeys,
                    FinderKeysContext{true, false, true, true}, Action::pass},
        KeyDownCase{"ReturnPassesWhenNotFrontmost", returnKey, 0, false, allKeys,
                    FinderKeysContext{false, true, true, true}, Action::pass},
        KeyDownCase{"RepeatNotTakenOverPasses", returnKey, 0, true, allKeys, ready, Action::pass},
        KeyDownCase{"DisabledKeyPasses",
                    returnKey,
                    0,
                    false,
                    {FinderKey::f2, FinderKey::delete_},
                    ready,
                    Action::pass},
        KeyDownCase{"StaleViewPasses", returnKey, 0, false, allKeys,
                    FinderKeysContext{true, true, false, true}, Action::pass},
        KeyDownCase{"EmptySelectionPasses", f2Key, 0, false, allKeys,
                    FinderKeysContext{true, true, true, false}, Action::pass}),
    test::CaseName());

TEST(FinderKeysInterceptorTest, HeldKeyIsSwallowedUntilItsRelease) {
    FinderKeysInterceptor interceptor;
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, false, allKeys, ready), Action::open);
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, true, allKeys, ready), Action::suppress);
    // What the context says now does not matter to the rest of a key taken over.
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, true, allKeys, FinderKeysContext{}),
              Action::suppress);
    EXPECT_EQ(interceptor.keyUp(returnKey), Action::suppress);
    EXPECT_EQ(interceptor.keyUp(returnKey), Action::pass);
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, true, allKeys, ready), Action::pass);
}

TEST(FinderKeysInterceptorTest, KeysAreTrackedOneByOne) {
    FinderKeysInterceptor interceptor;
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, false, allKeys, ready), Action::open);
    EXPECT_EQ(interceptor.keyDown(f2Key, 0, false, allKeys, ready), Action::rename);
    EXPECT_EQ(interceptor.keyUp(returnKey), Action::suppress);
    EXPECT_EQ(interceptor.keyDown(returnKey, 0, false, allKeys, ready), Action::open);
    EXPECT_EQ(interceptor.keyUp(f2Key), Action::suppress);
    EXPECT_EQ(interceptor.keyUp(keypadEnter), Action::pass);
}

TEST(FinderKeysInterceptorTest, ResetForgetsTheKeysTakenOver) {
    FinderKeysInterceptor interceptor;
    EXPECT_EQ(interceptor.keyDown(forwardDelete, 0, false, allKeys, ready), Action::moveToTrash);
    interceptor.reset();
    EXPECT_EQ(interceptor.keyUp(forwardDelete), Action::pass);
}

TEST(FinderKeyActionTest, OnlySuppressLeavesAPendingTrashAlone) {
    const std::vector<std::pair<Action, bool>> cases = {
        {Action::pass, true},      {Action::invalidateContext, true},
        {Action::suppress, false}, {Action::open, true},
        {Action::rename, true},    {Action::moveToTrash, true},
    };
    for (const auto& [action, cancels] : cases) {
        EXPECT_EQ(cancelsPendingTrash(action), cancels) << static_cast<int>(action);
    }
}

TEST(FinderKeyTest, RawValuesNameTheOptions) {
    for (const FinderKey key : allFinderKeys) {
        EXPECT_EQ(finderKeyFromRawValue(rawValue(key)), key);
    }
    EXPECT_EQ(rawValue(FinderKey::enter), u"enter");
    EXPECT_EQ(rawValue(FinderKey::f2), u"f2");
    EXPECT_EQ(rawValue(FinderKey::delete_), u"delete");
    EXPECT_EQ(finderKeyFromRawValue(QStringLiteral("Enter")), std::nullopt);
    EXPECT_EQ(finderKeyFromRawValue(QString()), std::nullopt);
}

} // namespace
} // namespace vellomira
