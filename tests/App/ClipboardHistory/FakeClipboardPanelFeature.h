#pragma once

#include "App/ClipboardHistory/ClipboardPanelFeature.h"

#include <QHash>
#include <QStringList>
#include <deque>

namespace vellomira::test {

// The clipboard utility as the panel sees it, over a real history store: every edit goes
// through the store and is published as the feature publishes it. Choosing answers as the test
// says, at once or when the test lets it; pictures, texts and applications are what the test
// put in. Every call is recorded.
class FakeClipboardPanelFeature final : public ClipboardPanelFeature {
    Q_OBJECT

public:
    struct Choice {
        QList<QUuid> ids;
        bool plain = false;
        bool paste = false;
        std::optional<SourceApp> target;
    };

    const HistoryStore& store() const override { return store_; }
    const ClipboardHistorySettings& settings() const override { return settings_; }
    bool isPaused() const override { return paused_; }
    HotKeyStatus hotKeyStatus() const override { return hotKeyStatus_; }
    bool privateItemsAvailable() const override { return privateItemsAvailable_; }
    bool hasOpenedPanel() const override { return hasOpenedPanel_; }

    void update(const SettingsChange& change) override {
        ClipboardHistorySettings changed = settings_;
        change(changed);
        ++updateCalls;
        if (changed == settings_) {
            return;
        }
        settings_ = changed;
        ++settingsSaves;
        Q_EMIT settingsChanged();
    }
    void setPaused(bool paused) override {
        paused_ = paused;
        Q_EMIT pausedChanged();
    }
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo) override {
        hotKeyRequests.append(combo);
        if (combo) {
            if (const auto error = combo->validate()) {
                return HotKeyStatus::invalid(*error);
            }
        }
        const HotKeyStatus answer =
            nextHotKeyAnswer.value_or(combo ? HotKeyStatus::registered() : HotKeyStatus::none());
        if (answer.kind() == HotKeyStatus::Kind::registered ||
            answer.kind() == HotKeyStatus::Kind::none) {
            settings_.hotKey = combo;
            Q_EMIT settingsChanged();
            setHotKeyStatus(answer);
        }
        return answer;
    }
    QString label(const HotKeyCombo& combo) const override {
        return combo.modifierSymbols() + keyName + QString::number(combo.keyCode);
    }
    // What the keys are called, as if by the current keyboard layout.
    void setKeyName(const QString& name) {
        keyName = name;
        Q_EMIT keyLabelsChanged();
    }
    bool accessibilityGranted() const override { return accessibility; }
    ManualPaste manualPaste(const SourceApp& target) const override {
        (void)target;
        return targetPaste;
    }
    void notePanelOpened() override {
        ++panelOpenedNotes;
        if (!hasOpenedPanel_) {
            hasOpenedPanel_ = true;
            Q_EMIT hasOpenedPanelChanged();
        }
    }

    void choose(const QList<QUuid>& ids, bool plain, bool paste,
                const std::optional<SourceApp>& target, ChooseHandler done) override {
        choices.append(Choice{ids, plain, paste, target});
        if (holdChoices) {
            pending.push_back(std::move(done));
            return;
        }
        done(outcome(paste));
    }
    // Answers the oldest held choice.
    void finishChoice(ChooseOutcome answer) {
        ChooseHandler done = std::move(pending.front());
        pending.pop_front();
        done(answer);
    }

    Removal remove(const QList<QUuid>& ids) override {
        calls.append(QStringLiteral("remove"));
        Removal removal = store_.remove(ids);
        Q_EMIT storeChanged();
        return removal;
    }
    void restore(const Removal& removal) override {
        calls.append(QStringLiteral("restore"));
        store_.restore(removal);
        Q_EMIT storeChanged();
    }
    void commitRemovals(const QList<Removal>& removals) override {
        committed.append(removals);
        ++commitCalls;
    }
    void setFavorite(bool isFavorite, const QList<QUuid>& ids) override {
        favoriteCalls.append({isFavorite, ids});
        store_.setFavorite(isFavorite, ids);
        Q_EMIT storeChanged();
    }
    QUuid createList(const QString& name) override {
        const QUuid id = QUuid::createUuid();
        store_.createList(name, id);
        Q_EMIT storeChanged();
        return id;
    }
    void renameList(const QUuid& id, const QString& name) override {
        calls.append(QStringLiteral("renameList"));
        store_.renameList(id, name);
        Q_EMIT storeChanged();
    }
    void deleteList(const QUuid& id) override {
        calls.append(QStringLiteral("deleteList"));
        store_.deleteList(id);
        Q_EMIT storeChanged();
    }
    void add(const QList<QUuid>& ids, const QUuid& listID) override {
        addCalls.append({ids, listID});
        store_.add(ids, listID);
        Q_EMIT storeChanged();
    }
    void removeFromList(const QList<QUuid>& ids, const QUuid& listID) override {
        removeFromListCalls.append({ids, listID});
        store_.removeFromList(ids, listID);
        Q_EMIT storeChanged();
    }
    bool clearHistory() override {
        ++clearCalls;
        if (clearFails) {
            return false;
        }
        store_.clearUnprotected();
        Q_EMIT storeChanged();
        return true;
    }

    std::optional<QByteArray> thumbnail(const QUuid& id) override {
        ++thumbnailCalls;
        return found(thumbnails, id);
    }
    std::optional<QByteArray> sourceIcon(const QUuid& id) override {
        ++sourceIconCalls;
        return found(sourceIcons, id);
    }
    std::optional<QString> revealedText(const QUuid& id) override {
        ++revealCalls;
        return found(revealed, id);
    }
    PreviewFiles previewURLs(const QUuid& id,
                             std::function<void(PreviewFiles)> whole = {}) override {
        if (whole) {
            previewsToCome.insert(id, std::move(whole));
        }
        return previews.value(id);
    }
    void cleanupPreviewFiles() override { ++cleanupCalls; }
    std::vector<Pasteboard::Item> pasteboardItems(const QList<QUuid>& ids,
                                                  bool firstFiles = false) override {
        pasteboardRequests.append(ids);
        pasteboardFirstFiles.append(firstFiles);
        std::vector<Pasteboard::Item> items;
        for (const QUuid& id : ids) {
            for (const Pasteboard::Item& item : payloads.value(id)) {
                items.push_back(item);
            }
        }
        return items;
    }
    void open(const QUuid& id) override { opened.append(id); }
    void revealInFinder(const QUuid& id) override { revealedInFinder.append(id); }
    void composeEmail(const QUuid& id) override { composed.append(id); }
    QList<QUrl> applications(const QUuid& toOpen) override { return openers.value(toOpen); }
    void open(const QUuid& id, const QUrl& withApplicationAt) override {
        openedWith.append({id, withApplicationAt});
    }

    // Test controls.
    void setStore(HistoryStore store) {
        store_ = std::move(store);
        Q_EMIT storeChanged();
    }
    HistoryStore& mutableStore() { return store_; }
    void publishStore() { Q_EMIT storeChanged(); }
    void setSettings(const ClipboardHistorySettings& settings) {
        settings_ = settings;
        Q_EMIT settingsChanged();
    }
    void setHotKeyStatus(const HotKeyStatus& status) {
        hotKeyStatus_ = status;
        Q_EMIT hotKeyStatusChanged();
    }
    void setPrivateItemsAvailable(bool available) {
        privateItemsAvailable_ = available;
        Q_EMIT privateItemsAvailableChanged();
    }
    void setHasOpenedPanel(bool hasOpened) {
        hasOpenedPanel_ = hasOpened;
        Q_EMIT hasOpenedPanelChanged();
    }

    bool accessibility = true;
    QString keyName = QStringLiteral("K");
    // What manualPaste() answers for any target; by default the target has quit.
    ManualPaste targetPaste{true, std::nullopt};
    // The outcome of each choice; by default what a working utility answers.
    std::optional<ChooseOutcome> chooseAnswer;
    bool holdChoices = false;
    bool clearFails = false;
    std::optional<HotKeyStatus> nextHotKeyAnswer;

    QHash<QUuid, QByteArray> thumbnails;
    QHash<QUuid, QByteArray> sourceIcons;
    QHash<QUuid, QString> revealed;
    QHash<QUuid, QList<QUrl>> previews;
    QHash<QUuid, std::vector<Pasteboard::Item>> payloads;
    QHash<QUuid, QList<QUrl>> openers;

    QList<Choice> choices;
    std::deque<ChooseHandler> pending;
    QStringList calls;
    QList<QList<Removal>> committed;
    int commitCalls = 0;
    QList<std::pair<bool, QList<QUuid>>> favoriteCalls;
    QList<std::pair<QList<QUuid>, QUuid>> addCalls;
    QList<std::pair<QList<QUuid>, QUuid>> removeFromListCalls;
    QList<QList<QUuid>> pasteboardRequests;
    QList<bool> pasteboardFirstFiles;
    // Where the whole list of each preview asked for would go.
    QHash<QUuid, std::function<void(PreviewFiles)>> previewsToCome;
    QList<std::optional<HotKeyCombo>> hotKeyRequests;
    QList<QUuid> opened;
    QList<QUuid> revealedInFinder;
    QList<QUuid> composed;
    QList<std::pair<QUuid, QUrl>> openedWith;
    int updateCalls = 0;
    int settingsSaves = 0;
    int thumbnailCalls = 0;
    int sourceIconCalls = 0;
    int revealCalls = 0;
    int cleanupCalls = 0;
    int clearCalls = 0;
    int panelOpenedNotes = 0;

private:
    template <typename Value>
    static std::optional<Value> found(const QHash<QUuid, Value>& values, const QUuid& id) {
        const auto it = values.constFind(id);
        if (it == values.cend()) {
            return std::nullopt;
        }
        return *it;
    }

    ChooseOutcome outcome(bool paste) const {
        if (chooseAnswer) {
            return *chooseAnswer;
        }
        if (!paste) {
            return ChooseOutcome::copied;
        }
        return accessibility ? ChooseOutcome::pasted : ChooseOutcome::copiedWithoutPaste;
    }

    HistoryStore store_;
    ClipboardHistorySettings settings_;
    bool paused_ = false;
    HotKeyStatus hotKeyStatus_ = HotKeyStatus::registered();
    bool privateItemsAvailable_ = true;
    bool hasOpenedPanel_ = false;
};

} // namespace vellomira::test
