#pragma once

#include "Features/FinderKeys/FinderKey.h"
#include "Features/FinderKeys/FinderKeysInterceptor.h"
#include "Platform/FinderCut/FinderFocusedFileView.h"
#include "Platform/FinderCut/FinderHosts.h"
#include "Platform/FinderCut/FinderTapFeature.h"

#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vellomira {

class FinderAXAdapter;
class FinderOperationToken;

// The utility "Teclas de Windows en Finder": in a file view of the file manager with a
// selection, Return or keypad Enter opens it, F2 starts renaming and the forward-delete key
// moves it to the Trash. The key is swallowed and the file manager's own key for the action
// posted to it: ⌘↓, Return, ⌘⌫ (the last only after the selection was read again, off the
// main thread, and found unchanged). Only the keys in `enabledKeys` are taken over, and never
// while a text field has the keyboard, since then no file view is.
//
// The event tap decides from a cached reading of the focused file view, kept fresh by a
// context monitor and reads on the feature's own queue. Main thread only. On systems without
// the file manager it says it cannot be used.
class FinderKeysFeature final : public FinderTapFeature {
public:
    static const QString featureID;
    static const QString queueLabel;
    // The marker of the keys this utility posts, so that its own tap lets them pass.
    static constexpr std::int64_t marker = 0x564C4D464B455953; // "VLMFKEYS"

    // With every key enabled; touches nothing of the system.
    FinderKeysFeature(FinderHosts hosts, FailureHandler onFailure);

    FeatureDescriptor descriptor() const override;
    // Throws FinderKeysError.
    void start(const QUuid& runID) override;
    void stop() override;

    // The keys in force; a change takes effect with the next key.
    const std::set<FinderKey>& enabledKeys() const { return enabledKeys_; }
    void setEnabledKeys(std::set<FinderKey> keys) { enabledKeys_ = std::move(keys); }

private:
    bool handle(const InputEvent& event) override;
    void refresh() override;
    void finderLeft() override;
    void finderQuit() override;
    bool restart(const QUuid& runID) override;

    std::optional<FinderFocusedFileView> freshView();
    void invalidateContext(bool refreshSoon);
    void dropView();
    void moveToTrash(const FinderFocusedFileView& view);
    void post(std::int64_t keyCode, std::uint64_t flags, qint32 processID);
    void finishRead(const std::optional<FinderFocusedFileView>& view, double at,
                    const std::optional<QUuid>& run, quint64 epoch, quint64 revision);

    std::set<FinderKey> enabledKeys_{allFinderKeys.begin(), allFinderKeys.end()};
    // Reads the focused file view only; it never presses a menu item.
    const std::shared_ptr<FinderAXAdapter> adapter_;
    std::optional<FinderFocusedFileView> cached_;
    // Uptime just before that read began, and the monitor's revision when it was sent.
    double cachedAt_ = 0.0;
    quint64 cachedRevision_ = 0;
    // Bumped whenever the cached view is thrown away; a read sent under another is dropped.
    quint64 epoch_ = 0;
    bool busy_ = false;
    bool refreshPending_ = false;
    FinderKeysInterceptor interceptor_;
    std::shared_ptr<FinderOperationToken> trashToken_;
};

} // namespace vellomira
