#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

#include "Core/Preferences.h"
#include "Host/Clock.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/ClipboardMonitor.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"

#include <QMap>

namespace vellomira {

namespace {

const QString panelOpenedKey = QStringLiteral("panelOpened");
const QString hotKeyKey = QStringLiteral("hotKey");

} // namespace

const QString ClipboardHistoryFeature::featureID = QStringLiteral("clipboard-history");
const QString ClipboardHistoryFeature::windowTitleQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.window-title");
const QString ClipboardHistoryFeature::linkPreviewQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.link-preview");
const QString ClipboardHistoryFeature::captureQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.capture");
const QString ClipboardHistoryFeature::chooseQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.choose");

const QSet<ItemKind>& ClipboardHistoryFeature::textKinds() {
    static const QSet<ItemKind> kinds{ItemKind::text,  ItemKind::richText, ItemKind::link,
                                      ItemKind::email, ItemKind::color,    ItemKind::code,
                                      ItemKind::table};
    return kinds;
}

const QSet<ItemKind>& ClipboardHistoryFeature::fileKinds() {
    static const QSet<ItemKind> kinds{ItemKind::file, ItemKind::files, ItemKind::folder};
    return kinds;
}

ClipboardHistoryFeature::ClipboardHistoryFeature(Preferences& preferences,
                                                 ClipboardHistoryEnvironment environment,
                                                 FailureHandler onFailure, QObject* parent)
    : QObject(parent), preferences_(preferences), environment_(std::move(environment)),
      onFailure_(std::move(onFailure)),
      // While the history holds items sealed under a key that went missing, no new key may be
      // made: it would leave them unreadable for good. They stay unavailable until the user
      // removes them.
      cipher_(environment_.keyProvider, [this] { return !hasPrivateItems(); }),
      hotKey_(1, *environment_.hosts.hotKeys, *environment_.hosts.scheduler),
      windowTitleQueue_(environment_.hosts.workQueues->make(windowTitleQueueLabel)),
      captureQueue_(environment_.hosts.workQueues->make(captureQueueLabel)),
      chooseQueue_(environment_.hosts.workQueues->make(chooseQueueLabel)),
      linkPreviews_(*environment_.hosts.workQueues, linkPreviewQueueLabel,
                    environment_.hosts.webFetcher, environment_.hosts.scheduler,
                    [this](const LinkPreviewFetches::Request& request,
                           const std::optional<LinkPreview::Page>& page) {
                        finishLinkPreview(page, request.id, request.run);
                    }) {
    QMap<QString, QString> values;
    for (const QString& key : ClipboardHistorySettings::keys()) {
        if (const std::optional<QString> text = preferences_.string(key, featureID)) {
            values.insert(key, *text);
        }
    }
    settings_ = ClipboardHistorySettings::fromValues(values);
    hasOpenedPanel_ = preferences_.string(panelOpenedKey, featureID) == QStringLiteral("true");
    hotKey_.onPressed = [this] {
        if (onHotKey) {
            onHotKey();
        }
    };
    layoutObservation_ =
        environment_.hosts.keyboardLayout->observeChanges([this] { Q_EMIT keyLabelsChanged(); });
}

ClipboardHistoryFeature::~ClipboardHistoryFeature() = default;

FeatureDescriptor ClipboardHistoryFeature::descriptor() const {
    return FeatureDescriptor{
        featureID, QStringLiteral("Historial del portapapeles"),
        QStringLiteral("Guarda lo que copias para buscarlo y pegarlo después."), false};
}

HistoryDiskStore::Services ClipboardHistoryFeature::diskServices() const {
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    return HistoryDiskStore::Services{hosts.files, hosts.scheduler, hosts.clock, hosts.workQueues,
                                      hosts.pathWatcher};
}

void ClipboardHistoryFeature::start(const QUuid& runID) {
    if (isRunning_) {
        return;
    }
    removeStalePreviews();

    auto disk =
        std::make_unique<HistoryDiskStore>(environment_.rootDirectory, cipher_, diskServices());
    // Changes that could not be saved when the utility last stopped are newer than the index
    // on disk: their payload files are no orphans, and they stay the history.
    QSet<QUuid> unsaved;
    if (unsavedChanges_) {
        for (const ClipboardItem& item : store_.items()) {
            unsaved.insert(item.id);
        }
    }
    HistoryIndex index = disk->start(unsaved);
    if (!unsavedChanges_) {
        store_ = HistoryStore(std::move(index));
        Q_EMIT storeChanged();
    }
    disk->indexSource = [this] { return store_.index(); };
    disk->onWriteFailure = [this] {
        if (!isRunning_ || !runID_) {
            return;
        }
        const QUuid failedRun = *runID_;
        stopRun(false);
        onFailure_(failedRun);
    };
    disk->onFolderRemoved = [this] { historyFolderRemoved(); };
    disk_ = std::move(disk);
    runID_ = runID;
    setPrivateItemsAvailable(!hasPrivateItems() || cipher_.isKeyAvailable());
    applyLimit();
    if (unsavedChanges_) {
        disk_->markDirty();
        unsavedChanges_ = false;
    }

    const std::weak_ptr<int> alive = alive_;
    monitor_ = std::make_unique<ClipboardMonitor>(
        environment_.pasteboard, *environment_.hosts.scheduler, environment_.pollInterval,
        [this, alive] {
            if (!alive.lock()) {
                return ClipboardMonitor::Context{true, true};
            }
            return ClipboardMonitor::Context{isPaused_, settings_.ignorePrivate};
        },
        [frontmost = environment_.frontmostApp] { return frontmost(); },
        [this, alive](const CapturedPasteboard& captured) {
            if (alive.lock()) {
                capture(captured);
            }
        });
    monitor_->start();

    if (settings_.hotKey) {
        setHotKeyStatus(hotKey_.registerCombo(*settings_.hotKey));
    } else {
        setHotKeyStatus(HotKeyStatus::none());
    }
    isRunning_ = true;
}

void ClipboardHistoryFeature::stop() {
    stopRun(true);
}

void ClipboardHistoryFeature::stopRun(bool reportSaveFailure) {
    monitor_.reset();
    hotKey_.unregister();
    setHotKeyStatus(HotKeyStatus::none());
    bool saved = true;
    if (disk_) {
        saved = disk_->flush();
        disk_->indexSource = {};
        disk_->onWriteFailure = {};
        disk_->onFolderRemoved = {};
        disk_.reset();
    }
    if (!saved) {
        // The changes stay in memory and are written by the next start; their payload files
        // are kept as well.
        unsavedChanges_ = true;
    }
    // Copies still on their way are dropped; files written for them are removed when they
    // come back.
    captures_.clear();
    // A preview of this run may no longer reach the network.
    linkPreviews_.cancelAll();
    linksInFlight_.clear();
    cleanupPreviewFiles();
    const std::optional<QUuid> endedRun = runID_;
    isRunning_ = false;
    runID_.reset();
    if (!saved && reportSaveFailure && endedRun) {
        onFailure_(*endedRun);
    }
}

void ClipboardHistoryFeature::historyFolderRemoved() {
    // A user who removes the history's folder while the program runs (to reset it) clears the
    // history: every entry goes, the protected ones too, since their files went with the folder,
    // and nothing of it is written back.
    thumbnails_.clear();
    setStore(HistoryStore());
}

bool ClipboardHistoryFeature::reopenRemovedFolder() {
    if (disk_->checkFolder()) {
        return true;
    }
    try {
        // A folder made anew, or what was put back in its place meanwhile.
        setStore(HistoryStore(disk_->start()));
    } catch (const std::exception&) {
        // As when the history cannot start: it stops, and says so.
        const QUuid failedRun = *runID_;
        stopRun(false);
        onFailure_(failedRun);
        return false;
    }
    applyLimit();
    return true;
}

void ClipboardHistoryFeature::setStore(HistoryStore store) {
    store_ = std::move(store);
    storeDidChange();
}

void ClipboardHistoryFeature::storeDidChange() {
    if (disk_) {
        disk_->markDirty();
    }
    if (!privateItemsAvailable_ && !hasPrivateItems()) {
        // The entries that could not be opened are gone: nothing is unavailable any more.
        setPrivateItemsAvailable(true);
    }
    Q_EMIT storeChanged();
}

bool ClipboardHistoryFeature::hasPrivateItems() const {
    for (const ClipboardItem& item : store_.items()) {
        if (item.isPrivate) {
            return true;
        }
    }
    return false;
}

void ClipboardHistoryFeature::checkPrivateItemsAvailable() {
    if (privateItemsAvailable_ || !isRunning_ || checkingKey_) {
        return;
    }
    checkingKey_ = true;
    // Entries sealed under a key need that very key. Without any, what is unavailable is the
    // next private copy, which makes the key on first use: a keyring that would keep a new key
    // is all it needs, and none is made before then.
    const bool keyMustExist = hasPrivateItems();
    // Asked on the queue whose work already waits for the keyring: a keyring that starts or
    // answers slowly must not hold up the panel.
    const std::weak_ptr<int> alive = alive_;
    captureQueue_->async([this, alive, keyMustExist, provider = environment_.keyProvider,
                          scheduler = environment_.hosts.scheduler] {
        const bool available =
            keyMustExist ? provider->key(false).has_value() : provider->canProvideKey();
        scheduler->post([this, alive, available] {
            if (!alive.lock()) {
                return;
            }
            checkingKey_ = false;
            if (available && isRunning_) {
                setPrivateItemsAvailable(true);
            }
        });
    });
}

void ClipboardHistoryFeature::setPrivateItemsAvailable(bool available) {
    if (privateItemsAvailable_ != available) {
        privateItemsAvailable_ = available;
        Q_EMIT privateItemsAvailableChanged(available);
    }
}

void ClipboardHistoryFeature::setHotKeyStatus(const HotKeyStatus& status) {
    hotKeyStatus_ = status;
    Q_EMIT hotKeyStatusChanged();
}

void ClipboardHistoryFeature::applyLimit() {
    if (!disk_) {
        return;
    }
    const QList<QUuid> removed = changeStore(
        [&](HistoryStore& store) { return store.enforce(settings_.limit, environment_.now()); });
    disk_->deleteItemsOnceSaved(removed);
}

void ClipboardHistoryFeature::update(const std::function<void(ClipboardHistorySettings&)>& change) {
    ClipboardHistorySettings changed = settings_;
    change(changed);
    if (changed == settings_) {
        return;
    }
    const bool limitChanged = !(changed.limit == settings_.limit);
    const bool linkTitlesTurnedOff = settings_.fetchLinkTitles && !changed.fetchLinkTitles;
    settings_ = changed;
    if (linkTitlesTurnedOff) {
        // Titles may be fetched only while the setting is on: what waits is dropped (and may
        // be asked for again), what is under way makes no further request.
        for (const LinkPreviewFetches::Request& dropped : linkPreviews_.cancelAll()) {
            linksInFlight_.remove(dropped.id);
        }
    }
    Q_EMIT settingsChanged();
    const QMap<QString, QString> values = settings_.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        preferences_.setString(it.value(), it.key(), featureID);
    }
    if (limitChanged) {
        applyLimit();
    }
}

void ClipboardHistoryFeature::setPaused(bool paused) {
    isPaused_ = paused;
    Q_EMIT pausedChanged(paused);
}

void ClipboardHistoryFeature::storeHotKey(const std::optional<HotKeyCombo>& combo) {
    settings_.hotKey = combo;
    Q_EMIT settingsChanged();
    preferences_.setString(combo ? combo->rawValue() : QStringLiteral("none"), hotKeyKey,
                           featureID);
}

HotKeyStatus ClipboardHistoryFeature::setHotKey(const std::optional<HotKeyCombo>& combo) {
    if (!combo) {
        if (isRunning_) {
            hotKey_.unregister();
            storeHotKey(std::nullopt);
            setHotKeyStatus(HotKeyStatus::none());
        } else {
            storeHotKey(std::nullopt);
        }
        return hotKeyStatus_;
    }
    if (const std::optional<HotKeyCombo::ValidationError> error = combo->validate()) {
        return HotKeyStatus::invalid(*error);
    }
    if (!isRunning_) {
        storeHotKey(combo);
        return hotKeyStatus_;
    }
    if (settings_.hotKey == combo && hotKey_.isRegistered()) {
        return hotKeyStatus_;
    }
    const std::optional<HotKeyCombo> old = settings_.hotKey;
    const HotKeyStatus status = hotKey_.registerCombo(*combo);
    if (status.kind() == HotKeyStatus::Kind::registered) {
        storeHotKey(combo);
        setHotKeyStatus(status);
        return status;
    }
    setHotKeyStatus(old ? hotKey_.registerCombo(*old) : HotKeyStatus::none());
    return status;
}

QString ClipboardHistoryFeature::label(const HotKeyCombo& combo) const {
    return KeyboardLayout::label(*environment_.hosts.keyboardLayout, combo);
}

void ClipboardHistoryFeature::notePanelOpened() {
    // The panel is where private entries show as unavailable: the keyring may have come up, or
    // been unlocked, since that was found.
    checkPrivateItemsAvailable();
    if (hasOpenedPanel_) {
        return;
    }
    hasOpenedPanel_ = true;
    Q_EMIT hasOpenedPanelChanged(true);
    preferences_.setString(QStringLiteral("true"), panelOpenedKey, featureID);
}

bool ClipboardHistoryFeature::accessibilityGranted() const {
    return environment_.isAccessibilityTrusted();
}

void ClipboardHistoryFeature::pollPasteboardNow() {
    if (monitor_) {
        monitor_->poll();
    }
}

} // namespace vellomira
