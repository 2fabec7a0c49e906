#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace vellomira {

// The rules the cut utility and its context monitor decide by, each a pure function.
namespace FinderCutRuntimePolicy {

// The file manager's application identifier: the only application these utilities act in.
inline const QString finderBundleIdentifier = QStringLiteral("com.apple.finder");

// How often to look at the file manager while it is in front.
struct PollingPlan {
    double interval = 0.0;
    bool refreshImmediately = false;

    friend bool operator==(const PollingPlan&, const PollingPlan&) = default;
};

// Every second, and at once, while the file manager is in front; nothing otherwise.
std::optional<PollingPlan> pollingPlan(const std::optional<QString>& frontmostBundleIdentifier);

// Whether a quitting application is the file manager: by its identifier, or by the process
// being watched (an application that quits may no longer tell its identifier).
bool terminationIsFinder(const std::optional<QString>& bundleIdentifier, qint32 processID,
                         std::optional<qint32> trackedFinderProcessID);

// A snapshot older than this may no longer show what the user sees.
inline constexpr double snapshotMaxAge = 2.5;

// The marker of the clipboard history's synthesized ⌘V: the same value the history writes,
// held here so that cut-and-move depends on nothing of the history. Such a paste passes.
inline constexpr std::int64_t clipboardPasteMarker = 0x564C4D4843505354; // "VLMHCPST"

// The cut utility's own marker. Nothing posts events with it; the tap lets them pass, so that
// one can be sent past it.
inline constexpr std::int64_t finderCutMarker = 0x564C4D464355544D; // "VLMFCUTM"

bool isClipboardHistoryPaste(std::int64_t userData);

// True when no notification came since the snapshot was asked for, it is not from the
// future, and it is younger than snapshotMaxAge.
bool snapshotIsFresh(double capturedAt, quint64 revision, double now, quint64 currentRevision);

// What a key-down in the file manager means to a pending cut.
enum class KeyAction {
    pass,
    // Anything else typed there: what was read of the file manager may be stale.
    clearContext,
    // Escape, ⌘C and ⌥V: the user means something else than the pending move.
    cancelIntent,
    cut,
    paste,
};

// `flags` are InputEventFlags bits. Only ⌘X cuts and ⌘V pastes, with no other modifier.
KeyAction keyAction(std::int64_t keyCode, std::uint64_t flags, bool finderFrontmost,
                    bool keyTargetIsFinder);

// A paste may move the proven copy only while the pasteboard still holds it.
bool canAdmitPaste(qint64 verifiedChangeCount, qint64 currentChangeCount);

} // namespace FinderCutRuntimePolicy

} // namespace vellomira
