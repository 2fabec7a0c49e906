#pragma once

#include "Features/FinderCut/FinderCommandNames.h"
#include "Features/FinderCut/FinderCutActivity.h"
#include "Features/FinderCut/FinderCutMachine.h"
#include "Platform/FinderCut/FinderAXSnapshot.h"
#include "Platform/FinderCut/FinderClipboardSnapshot.h"
#include "Platform/FinderCut/FinderHosts.h"
#include "Platform/FinderCut/FinderTapFeature.h"

#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vellomira {

class FinderAXAdapter;
class FinderOperationToken;

// The utility "Cortar archivos con ⌘X": in the file manager, ⌘X on a file selection followed
// by ⌘V in a folder moves the selected items there.
//
// An active event tap sees keys and clicks before the file manager does. It decides from a
// cached snapshot of the file manager's front window and selection, kept fresh by a context
// monitor and by inspections on the feature's own queue, never by reading the file manager in
// the tap. On ⌘X with a fresh snapshot of selected files the key is swallowed and the file
// manager made to copy them; once the pasteboard is proven to hold exactly those files the
// cut is armed. A ⌘V in the same file-manager process while the pasteboard still holds that
// copy is swallowed and the file manager made to move the files into the folder in front.
// Every other event passes unchanged; Escape, ⌘C and ⌥V drop the pending cut.
//
// Main thread only. On systems without the file manager it says it cannot be used.
class FinderCutFeature final : public FinderTapFeature {
public:
    using ActivityHandler = std::function<void(FinderCutActivity)>;

    static const QString featureID;
    static const QString queueLabel;

    // Touches nothing of the system.
    FinderCutFeature(FinderHosts hosts, ActivityHandler onActivity, FailureHandler onFailure);

    FeatureDescriptor descriptor() const override;
    // Throws FinderCutError: permission without the accessibility permission, unavailable
    // when the file manager's menu titles cannot be read, eventTap when no tap can be made.
    void start(const QUuid& runID) override;
    void stop() override;

    FinderCutActivity activity() const { return activity_; }
    bool hasPendingCut() const;
    // Copy and move operations that ended without effect.
    int cancelledOperations() const { return cancelledOperations_; }
    // Drops a pending or prepared cut and the file-manager process it belonged to.
    void cancelPendingCut();

private:
    bool handle(const InputEvent& event) override;
    void refresh() override;
    void finderLeft() override;
    void finderQuit() override;
    bool restart(const QUuid& runID) override;

    void begin(const QUuid& runID, const FinderCommandNames& names);
    bool cutOrPaste(const InputEvent& event, bool isCut);
    void submit(const FinderCutEffect& effect, std::shared_ptr<const FinderAXSnapshot> snapshot,
                std::optional<FinderClipboardSnapshot> taken, const QUuid& selectionIdentity,
                const FinderCutContext& context);
    void finishOperation(const std::shared_ptr<FinderOperationToken>& token,
                         const FinderCutEffect& effect,
                         const std::optional<FinderClipboardSnapshot>& proven, bool moved,
                         const std::optional<QUuid>& run, const FinderInstance& finder,
                         const QUuid& selectionIdentity, const FinderCutContext& context);
    void finishInspection(const std::shared_ptr<FinderOperationToken>& token,
                          std::shared_ptr<const FinderAXSnapshot> snapshot, bool editing,
                          const std::optional<QUuid>& run, quint64 revision);
    void dropContext();
    void invalidate(bool all);
    void resetMachine();
    void publishActivity();

    const ActivityHandler onActivity_;

    int cancelledOperations_ = 0;
    FinderCutActivity activity_ = FinderCutActivity::idle;
    std::shared_ptr<FinderAXAdapter> adapter_;
    // The titles read at the last start, reused when the system's restart of the tap is
    // taken back within that start.
    std::optional<FinderCommandNames> names_;
    // The file-manager process lifetime the cached snapshot belongs to.
    std::optional<FinderInstance> finder_;
    std::shared_ptr<const FinderAXSnapshot> cached_;
    // The pasteboard change count seen by the last refresh or proven copy.
    qint64 boardCount_ = 0;
    FinderCutMachine machine_;
    // The proven pasteboard content of the armed cut.
    std::optional<FinderClipboardSnapshot> copied_;
    // Of the inspection or operation in flight, or last dispatched.
    std::shared_ptr<FinderOperationToken> token_;
    bool busy_ = false;
    // The work in flight is an inspection, which a key may overtake.
    bool isInspecting_ = false;
    // Keys whose key-down was swallowed, so that their repeats and release are too.
    std::set<std::int64_t> suppressedKeys_;
    // The monitor's revision when the cached inspection was dispatched.
    quint64 cachedRevision_ = 0;
    bool refreshPending_ = false;
};

} // namespace vellomira
