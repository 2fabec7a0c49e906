#pragma once

#include "App/ClipboardHistory/ClipboardPanelFeature.h"

namespace vellomira {

class ClipboardHistoryFeature;

// The running program's clipboard utility behind the panel's interface: every call goes to the
// feature, every published change comes back as a signal.
class LiveClipboardPanelFeature final : public ClipboardPanelFeature {
    Q_OBJECT

public:
    explicit LiveClipboardPanelFeature(ClipboardHistoryFeature& feature, QObject* parent = nullptr);

    ClipboardHistoryFeature& feature() const { return feature_; }

    const HistoryStore& store() const override;
    const ClipboardHistorySettings& settings() const override;
    bool isPaused() const override;
    HotKeyStatus hotKeyStatus() const override;
    bool privateItemsAvailable() const override;
    bool hasOpenedPanel() const override;

    void update(const SettingsChange& change) override;
    void setPaused(bool paused) override;
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo) override;
    QString label(const HotKeyCombo& combo) const override;
    bool accessibilityGranted() const override;
    ManualPaste manualPaste(const SourceApp& target) const override;
    void notePanelOpened() override;

    void choose(const QList<QUuid>& ids, bool plain, bool paste,
                const std::optional<SourceApp>& target, ChooseHandler done) override;

    Removal remove(const QList<QUuid>& ids) override;
    void restore(const Removal& removal) override;
    void commitRemovals(const QList<Removal>& removals) override;
    void setFavorite(bool isFavorite, const QList<QUuid>& ids) override;
    QUuid createList(const QString& name) override;
    void renameList(const QUuid& id, const QString& name) override;
    void deleteList(const QUuid& id) override;
    void add(const QList<QUuid>& ids, const QUuid& listID) override;
    void removeFromList(const QList<QUuid>& ids, const QUuid& listID) override;
    bool clearHistory() override;

    std::optional<QByteArray> thumbnail(const QUuid& id) override;
    std::optional<QByteArray> sourceIcon(const QUuid& id) override;
    std::optional<QString> revealedText(const QUuid& id) override;
    PreviewFiles previewURLs(const QUuid& id,
                             std::function<void(PreviewFiles)> whole = {}) override;
    void cleanupPreviewFiles() override;
    std::vector<Pasteboard::Item> pasteboardItems(const QList<QUuid>& ids,
                                                  bool firstFiles = false) override;
    void open(const QUuid& id) override;
    void revealInFinder(const QUuid& id) override;
    void composeEmail(const QUuid& id) override;
    QList<QUrl> applications(const QUuid& toOpen) override;
    void open(const QUuid& id, const QUrl& withApplicationAt) override;

private:
    ClipboardHistoryFeature& feature_;
};

} // namespace vellomira
