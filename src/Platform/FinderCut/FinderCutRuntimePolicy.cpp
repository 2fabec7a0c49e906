#include "Platform/FinderCut/FinderCutRuntimePolicy.h"

#include "Host/InputEvent.h"

namespace vellomira::FinderCutRuntimePolicy {

namespace {

constexpr std::int64_t keyX = 7;
constexpr std::int64_t keyC = 8;
constexpr std::int64_t keyV = 9;
constexpr std::int64_t keyEscape = 53;

constexpr double refreshInterval = 1.0;

} // namespace

std::optional<PollingPlan> pollingPlan(const std::optional<QString>& frontmostBundleIdentifier) {
    if (frontmostBundleIdentifier != finderBundleIdentifier) {
        return std::nullopt;
    }
    return PollingPlan{refreshInterval, true};
}

bool terminationIsFinder(const std::optional<QString>& bundleIdentifier, qint32 processID,
                         std::optional<qint32> trackedFinderProcessID) {
    return bundleIdentifier == finderBundleIdentifier || trackedFinderProcessID == processID;
}

bool isClipboardHistoryPaste(std::int64_t userData) {
    return userData == clipboardPasteMarker;
}

bool snapshotIsFresh(double capturedAt, quint64 revision, double now, quint64 currentRevision) {
    return revision == currentRevision && capturedAt <= now && now - capturedAt < snapshotMaxAge;
}

KeyAction keyAction(std::int64_t keyCode, std::uint64_t flags, bool finderFrontmost,
                    bool keyTargetIsFinder) {
    if (!finderFrontmost || !keyTargetIsFinder) {
        return KeyAction::pass;
    }
    const std::uint64_t modifiers = flags & InputEventFlags::modifiers;
    if (keyCode == keyEscape) {
        return KeyAction::cancelIntent;
    }
    if (keyCode == keyC && (modifiers & InputEventFlags::command) != 0) {
        return KeyAction::cancelIntent;
    }
    if (keyCode == keyV && (modifiers & InputEventFlags::alternate) != 0) {
        return KeyAction::cancelIntent;
    }
    if (keyCode == keyV) {
        return modifiers == InputEventFlags::command ? KeyAction::paste : KeyAction::clearContext;
    }
    if (keyCode == keyX && modifiers == InputEventFlags::command) {
        return KeyAction::cut;
    }
    return KeyAction::clearContext;
}

bool canAdmitPaste(qint64 verifiedChangeCount, qint64 currentChangeCount) {
    return verifiedChangeCount == currentChangeCount;
}

} // namespace vellomira::FinderCutRuntimePolicy
