#include "Features/FinderKeys/FinderKeysInterceptor.h"

#include "Host/InputEvent.h"

namespace vellomira {

namespace {

constexpr std::int64_t tabKeyCode = 48;
constexpr std::int64_t escapeKeyCode = 53;

} // namespace

FinderKeyAction FinderKeysInterceptor::keyDown(std::int64_t keyCode, std::uint64_t flags,
                                               bool isAutorepeat,
                                               const std::set<FinderKey>& enabledKeys,
                                               const FinderKeysContext& context) {
    // Auto-repeats of a key taken over are swallowed whatever the context says now.
    if (intercepted_.contains(keyCode)) {
        return FinderKeyAction::suppress;
    }
    if (!context.keyTargetIsFinder || !context.finderFrontmost) {
        return FinderKeyAction::pass;
    }
    // Tab and Escape move the focus or end an edit; shortcuts may change the selection or
    // open another view.
    if (keyCode == tabKeyCode || keyCode == escapeKeyCode) {
        return FinderKeyAction::invalidateContext;
    }
    if ((flags & (InputEventFlags::control | InputEventFlags::command)) != 0) {
        return FinderKeyAction::invalidateContext;
    }
    if (isAutorepeat) {
        return FinderKeyAction::pass;
    }
    // Caps Lock, the numeric-pad bit of keypad Enter and the function bit of F2 do not
    // change what the key means.
    if ((flags & (InputEventFlags::shift | InputEventFlags::alternate)) != 0) {
        return FinderKeyAction::pass;
    }
    const std::optional<FinderKey> key = finderKeyFromKeyCode(keyCode);
    if (!key || !enabledKeys.contains(*key)) {
        return FinderKeyAction::pass;
    }
    if (!context.fileViewFresh || !context.hasSelection) {
        return FinderKeyAction::pass;
    }
    intercepted_.insert(keyCode);
    switch (*key) {
    case FinderKey::enter:
        return FinderKeyAction::open;
    case FinderKey::f2:
        return FinderKeyAction::rename;
    case FinderKey::delete_:
        return FinderKeyAction::moveToTrash;
    }
    return FinderKeyAction::pass;
}

FinderKeyAction FinderKeysInterceptor::keyUp(std::int64_t keyCode) {
    // The release of a key taken over is swallowed even when the file manager lost the
    // focus in between: it saw the key-down no more than its release.
    if (intercepted_.erase(keyCode) > 0) {
        return FinderKeyAction::suppress;
    }
    return FinderKeyAction::pass;
}

} // namespace vellomira
