#include "App/ClipboardHistory/LiveClipboardPanelFeature.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

namespace vellomira {

LiveClipboardPanelFeature::LiveClipboardPanelFeature(ClipboardHistoryFeature& feature,
                                                     QObject* parent)
    : ClipboardPanelFeature(parent), feature_(feature) {
    connect(&feature_, &ClipboardHistoryFeature::storeChanged, this,
            &ClipboardPanelFeature::storeChanged);
    connect(&feature_, &ClipboardHistoryFeature::settingsChanged, this,
            &ClipboardPanelFeature::settingsChanged);
    connect(&feature_, &ClipboardHistoryFeature::pausedChanged, this,
            &ClipboardPanelFeature::pausedChanged);
    connect(&feature_, &ClipboardHistoryFeature::hotKeyStatusChanged, this,
            &ClipboardPanelFeature::hotKeyStatusChanged);
    connect(&feature_, &ClipboardHistoryFeature::privateItemsAvailableChanged, this,
            &ClipboardPanelFeature::privateItemsAvailableChanged);
    connect(&feature_, &ClipboardHistoryFeature::hasOpenedPanelChanged, this,
            &ClipboardPanelFeature::hasOpenedPanelChanged);
    connect(&feature_, &ClipboardHistoryFeature::keyLabelsChanged, this,
            &ClipboardPanelFeature::keyLabelsChanged);
}

const HistoryStore& LiveClipboardPanelFeature::store() const {
    return feature_.store();
}
const ClipboardHistorySettings& LiveClipboardPanelFeature::settings() const {
    return feature_.settings();
}
bool LiveClipboardPanelFeature::isPaused() const {
    return feature_.isPaused();
}
HotKeyStatus LiveClipboardPanelFeature::hotKeyStatus() const {
    return feature_.hotKeyStatus();
}
bool LiveClipboardPanelFeature::privateItemsAvailable() const {
    return feature_.privateItemsAvailable();
}
bool LiveClipboardPanelFeature::hasOpenedPanel() const {
    return feature_.hasOpenedPanel();
}

void LiveClipboardPanelFeature::update(const SettingsChange& change) {
    feature_.update(change);
}
void LiveClipboardPanelFeature::setPaused(bool paused) {
    feature_.setPaused(paused);
}
HotKeyStatus LiveClipboardPanelFeature::setHotKey(const std::optional<HotKeyCombo>& combo) {
    return feature_.setHotKey(combo);
}
QString LiveClipboardPanelFeature::label(const HotKeyCombo& combo) const {
    return feature_.label(combo);
}
bool LiveClipboardPanelFeature::accessibilityGranted() const {
    return feature_.accessibilityGranted();
}
ClipboardPanelFeature::ManualPaste
LiveClipboardPanelFeature::manualPaste(const SourceApp& target) const {
    const std::optional<PasteKeystroke> keystroke = feature_.pasteKeystroke(target);
    if (!keystroke) {
        return {true, std::nullopt};
    }
    if (keystroke->source == PasteKeystroke::Source::primary) {
        return {false, std::nullopt};
    }
    return {false, HotKeyCombo::notation(HotKeyCombo::Modifiers(keystroke->modifiers),
                                         keystroke->key == PasteKeystroke::Key::insert
                                             ? QStringLiteral("Insert")
                                             : QStringLiteral("V"))};
}
void LiveClipboardPanelFeature::notePanelOpened() {
    feature_.notePanelOpened();
}

void LiveClipboardPanelFeature::choose(const QList<QUuid>& ids, bool plain, bool paste,
                                       const std::optional<SourceApp>& target, ChooseHandler done) {
    feature_.choose(ids, plain, paste, target, std::move(done));
}

Removal LiveClipboardPanelFeature::remove(const QList<QUuid>& ids) {
    return feature_.remove(ids);
}
void LiveClipboardPanelFeature::restore(const Removal& removal) {
    feature_.restore(removal);
}
void LiveClipboardPanelFeature::commitRemovals(const QList<Removal>& removals) {
    feature_.commitRemovals(removals);
}
void LiveClipboardPanelFeature::setFavorite(bool isFavorite, const QList<QUuid>& ids) {
    feature_.setFavorite(isFavorite, ids);
}
QUuid LiveClipboardPanelFeature::createList(const QString& name) {
    return feature_.createList(name);
}
void LiveClipboardPanelFeature::renameList(const QUuid& id, const QString& name) {
    feature_.renameList(id, name);
}
void LiveClipboardPanelFeature::deleteList(const QUuid& id) {
    feature_.deleteList(id);
}
void LiveClipboardPanelFeature::add(const QList<QUuid>& ids, const QUuid& listID) {
    feature_.add(ids, listID);
}
void LiveClipboardPanelFeature::removeFromList(const QList<QUuid>& ids, const QUuid& listID) {
    feature_.removeFromList(ids, listID);
}
bool LiveClipboardPanelFeature::clearHistory() {
    return feature_.clearHistory();
}

std::optional<QByteArray> LiveClipboardPanelFeature::thumbnail(const QUuid& id) {
    return feature_.thumbnail(id);
}
std::optional<QByteArray> LiveClipboardPanelFeature::sourceIcon(const QUuid& id) {
    return feature_.sourceIcon(id);
}
std::optional<QString> LiveClipboardPanelFeature::revealedText(const QUuid& id) {
    return feature_.revealedText(id);
}
PreviewFiles LiveClipboardPanelFeature::previewURLs(const QUuid& id,
                                                    std::function<void(PreviewFiles)> whole) {
    return feature_.previewURLs(id, std::move(whole));
}
void LiveClipboardPanelFeature::cleanupPreviewFiles() {
    feature_.cleanupPreviewFiles();
}
std::vector<Pasteboard::Item> LiveClipboardPanelFeature::pasteboardItems(const QList<QUuid>& ids,
                                                                         bool firstFiles) {
    return feature_.pasteboardItems(ids, firstFiles);
}
void LiveClipboardPanelFeature::open(const QUuid& id) {
    feature_.open(id);
}
void LiveClipboardPanelFeature::revealInFinder(const QUuid& id) {
    feature_.revealInFinder(id);
}
void LiveClipboardPanelFeature::composeEmail(const QUuid& id) {
    feature_.composeEmail(id);
}
QList<QUrl> LiveClipboardPanelFeature::applications(const QUuid& toOpen) {
    return feature_.applications(toOpen);
}
void LiveClipboardPanelFeature::open(const QUuid& id, const QUrl& withApplicationAt) {
    feature_.open(id, withApplicationAt);
}

} // namespace vellomira
