#pragma once

#include "Features/ClipboardHistory/ClipboardHistorySettings.h"
#include "Features/ClipboardHistory/HistoryStore.h"
#include "Host/Pasteboard.h"
#include "Host/PreviewFiles.h"
#include "Platform/ClipboardHistory/ChooseOutcome.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"
#include "Platform/ClipboardHistory/SourceApp.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// The clipboard utility as its panel and settings page reach it: what they read, what they
// observe and every operation they call, nothing more. The program hands them the live
// feature through LiveClipboardPanelFeature; tests hand them a fake. Main thread only.
class ClipboardPanelFeature : public QObject {
    Q_OBJECT

public:
    using ChooseHandler = std::function<void(ChooseOutcome)>;
    using SettingsChange = std::function<void(ClipboardHistorySettings&)>;

    using QObject::QObject;

    // Published state; each change is signalled after it is made.
    virtual const HistoryStore& store() const = 0;
    virtual const ClipboardHistorySettings& settings() const = 0;
    virtual bool isPaused() const = 0;
    virtual HotKeyStatus hotKeyStatus() const = 0;
    virtual bool privateItemsAvailable() const = 0;
    virtual bool hasOpenedPanel() const = 0;

    // Settings: a change applied to a copy; an unchanged result is ignored.
    virtual void update(const SettingsChange& change) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo) = 0;
    // The key as the current keyboard layout labels it; keyLabelsChanged() tells when to read
    // every label again.
    virtual QString label(const HotKeyCombo& combo) const = 0;
    virtual bool accessibilityGranted() const = 0;
    // How the user pastes what was copied into the target's window themselves.
    struct ManualPaste {
        bool targetGone = false;
        // The keys that paste the clipboard there, in the desktop's notation ("Ctrl+V",
        // "Ctrl+Shift+V"); nothing for a window whose keys paste only the primary selection
        // (xterm): a paste that was not made leaves there what the user had selected.
        std::optional<QString> keys;
    };
    virtual ManualPaste manualPaste(const SourceApp& target) const = 0;
    virtual void notePanelOpened() = 0;

    // Choosing: `done` is called once, possibly later, on the main thread.
    virtual void choose(const QList<QUuid>& ids, bool plain, bool paste,
                        const std::optional<SourceApp>& target, ChooseHandler done) = 0;

    // Editing.
    virtual Removal remove(const QList<QUuid>& ids) = 0;
    virtual void restore(const Removal& removal) = 0;
    virtual void commitRemovals(const QList<Removal>& removals) = 0;
    virtual void setFavorite(bool isFavorite, const QList<QUuid>& ids) = 0;
    virtual QUuid createList(const QString& name) = 0;
    virtual void renameList(const QUuid& id, const QString& name) = 0;
    virtual void deleteList(const QUuid& id) = 0;
    virtual void add(const QList<QUuid>& ids, const QUuid& listID) = 0;
    virtual void removeFromList(const QList<QUuid>& ids, const QUuid& listID) = 0;
    virtual bool clearHistory() = 0;

    // Entries: pictures are PNG or icon file bytes.
    virtual std::optional<QByteArray> thumbnail(const QUuid& id) = 0;
    virtual std::optional<QByteArray> sourceIcon(const QUuid& id) = 0;
    virtual std::optional<QString> revealedText(const QUuid& id) = 0;
    // A long list of files may give its first file now and every file later to `whole`, unless
    // cleanupPreviewFiles() ends the preview first.
    virtual PreviewFiles previewURLs(const QUuid& id,
                                     std::function<void(PreviewFiles)> whole = {}) = 0;
    virtual void cleanupPreviewFiles() = 0;
    // With `firstFiles`, a list of files stands for its first file alone.
    virtual std::vector<Pasteboard::Item> pasteboardItems(const QList<QUuid>& ids,
                                                          bool firstFiles = false) = 0;
    virtual void open(const QUuid& id) = 0;
    virtual void revealInFinder(const QUuid& id) = 0;
    virtual void composeEmail(const QUuid& id) = 0;
    virtual QList<QUrl> applications(const QUuid& toOpen) = 0;
    virtual void open(const QUuid& id, const QUrl& withApplicationAt) = 0;

Q_SIGNALS:
    void storeChanged();
    void settingsChanged();
    void pausedChanged();
    void hotKeyStatusChanged();
    void privateItemsAvailableChanged();
    void hasOpenedPanelChanged();
    void keyLabelsChanged();
};

} // namespace vellomira
