#pragma once

#include "Features/ClipboardHistory/PasteKeystroke.h"

#include "Core/FeatureDescriptor.h"
#include "Core/UnsavedChanges.h"
#include "Core/VellomiraFeature.h"
#include "Features/ClipboardHistory/ClipboardHistorySettings.h"
#include "Features/ClipboardHistory/HistoryStore.h"
#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Features/ClipboardHistory/ItemKind.h"
#include "Host/KeyboardLayoutService.h"
#include "Host/Pasteboard.h"
#include "Host/PreviewFiles.h"
#include "Platform/ClipboardHistory/CapturedPasteboard.h"
#include "Platform/ClipboardHistory/ChooseOutcome.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"
#include "Platform/ClipboardHistory/GlobalHotKey.h"
#include "Platform/ClipboardHistory/HistoryDiskStore.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"
#include "Platform/ClipboardHistory/LinkPreview.h"
#include "Platform/ClipboardHistory/LinkPreviewFetches.h"
#include "Platform/ClipboardHistory/PrivateItemCipher.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class ClipboardMonitor;
class Launcher;
class Preferences;
class WorkQueue;

// The clipboard history utility: it keeps what other applications copy, with its files on
// disk, private copies sealed, a global hot key for the panel and link previews, and gives the
// history panel, the settings page and the menu everything they read and do. Its published
// values (store, settings, paused, hot-key status, private-items availability, panel opened)
// signal every change. Main thread only.
class ClipboardHistoryFeature final : public QObject,
                                      public VellomiraFeature,
                                      public UnsavedChanges {
    Q_OBJECT

public:
    using FailureHandler = std::function<void(const QUuid& runID)>;
    using ChooseHandler = std::function<void(ChooseOutcome)>;

    static const QString featureID;
    static const QString windowTitleQueueLabel;
    static const QString linkPreviewQueueLabel;
    static const QString captureQueueLabel;
    static const QString chooseQueueLabel;
    static const QSet<ItemKind>& textKinds();
    static const QSet<ItemKind>& fileKinds();

    // Reads the stored settings; touches neither the disk, the keychain, the pasteboard nor
    // the hot keys.
    ClipboardHistoryFeature(Preferences& preferences, ClipboardHistoryEnvironment environment,
                            FailureHandler onFailure, QObject* parent = nullptr);
    ~ClipboardHistoryFeature() override;

    FeatureDescriptor descriptor() const override;
    bool isRunning() const override { return isRunning_; }
    // Throws HistoryFileError or DiskStoreError when the history on disk cannot be opened.
    void start(const QUuid& runID) override;
    void stop() override;

    // The history. Assigning it publishes it and, while running, schedules a save.
    const HistoryStore& store() const { return store_; }
    void setStore(HistoryStore store);

    const ClipboardHistorySettings& settings() const { return settings_; }
    // Applies `change` to a copy of the settings; a change publishes and stores all of them,
    // and a new limit is applied at once.
    void update(const std::function<void(ClipboardHistorySettings&)>& change);

    bool isPaused() const { return isPaused_; }
    void setPaused(bool paused);

    HotKeyStatus hotKeyStatus() const { return hotKeyStatus_; }
    HotKeyStatus setHotKey(const std::optional<HotKeyCombo>& combo);
    // Names the key as the current keyboard layout labels it: keyLabelsChanged() tells when
    // every label must be read again.
    QString label(const HotKeyCombo& combo) const;

    // False while private entries cannot be opened for want of their key. It follows the
    // keyring: true again once an entry was opened or sealed, or the key could be read when the
    // panel opened.
    bool privateItemsAvailable() const { return privateItemsAvailable_; }
    bool hasOpenedPanel() const { return hasOpenedPanel_; }
    // Each time the panel opens.
    void notePanelOpened();
    bool accessibilityGranted() const;
    void pollPasteboardNow();
    // Called when the panel's hot key is pressed.
    std::function<void()> onHotKey;

    // Choosing: writes the entries to the pasteboard, marks them used and, when asked, pastes
    // into `target`. `done` is called once, on the main thread, once the entries are read (away
    // from it) and written, or later when pasting waits for the target.
    void choose(const QList<QUuid>& ids, bool plain, bool paste,
                const std::optional<SourceApp>& target, ChooseHandler done);
    // The keystroke that pastes into the target's window (PasteBack); nothing once the
    // application has quit.
    std::optional<PasteKeystroke> pasteKeystroke(const SourceApp& target) const;
    // At most one text per entry: its items' plain texts, else its files' paths. Once
    // `abandoned` is true, between two files, it reads no more and gives nothing back.
    static QStringList plainTexts(const QList<QList<PasteboardItem>>& payloads,
                                  const std::function<bool()>& abandoned = {});

    // Editing. Payload files of removed entries stay until `commitRemovals`.
    Removal remove(const QList<QUuid>& ids);
    void restore(const Removal& removal);
    void commitRemovals(const QList<Removal>& removals);
    void setFavorite(bool isFavorite, const QList<QUuid>& ids);
    QUuid createList(const QString& name);
    void renameList(const QUuid& id, const QString& name);
    void deleteList(const QUuid& id);
    void add(const QList<QUuid>& ids, const QUuid& listID);
    void removeFromList(const QList<QUuid>& ids, const QUuid& listID);
    // Removes every unprotected entry and its files; false when the history cannot be saved
    // or loaded.
    bool clearHistory();

    // What the panel shows and does with an entry. Images are PNG or icon file bytes.
    std::optional<QByteArray> thumbnail(const QUuid& id);
    std::optional<QString> revealedText(const QUuid& id);
    std::optional<QByteArray> sourceIcon(const QUuid& id);
    // A list of files longer than what is read at once gives its first file now and, with
    // `whole`, every file later on the main thread, read on the choosing queue: a million files
    // are 32 MB to read. A list is read once at a time: previewed again while its read is on
    // its way, the read serves the new `whole`.
    PreviewFiles previewURLs(const QUuid& id, std::function<void(PreviewFiles)> whole = {});
    // The preview ended: its temporary files go, and the lists it waits for are no longer
    // wanted: a read not begun is dropped, one under way ends between two files, and what one
    // brings reaches no `whole` of the preview that ended.
    void cleanupPreviewFiles();
    // With `firstFiles`, a list of files stands for its first file alone, as the formats a drag
    // offers are named; else the entries whole, as a drop takes them.
    std::vector<Pasteboard::Item> pasteboardItems(const QList<QUuid>& ids, bool firstFiles = false);
    // A files entry is opened, shown or opened with an application away from the main thread,
    // its files read and handed to the desktop there; its files go to their default
    // applications in one start of each. A long list is shown by its first files, read only
    // as far as them.
    void open(const QUuid& id);
    void composeEmail(const QUuid& id);
    void revealInFinder(const QUuid& id);
    // The applications of the link, or of the first of the files: read from it alone.
    QList<QUrl> applications(const QUuid& toOpen);
    void open(const QUuid& id, const QUrl& withApplicationAt);

    // Capture, called by the pasteboard monitor, and the link preview that follows it. What
    // costs in proportion to the copy's size (classifying, fingerprinting, writing its files
    // and thumbnail) runs on the capture queue; the main thread decides and records. Copies
    // are taken one after the other, in the order they came.
    void capture(const CapturedPasteboard& captured);
    // Some copy is being captured.
    bool isCapturing() const { return !captures_.empty(); }
    void fetchLinkPreview(const QUuid& id);
    void finishLinkPreview(const std::optional<LinkPreview::Page>& page, const QUuid& id,
                           const QUuid& run);

    // The state of the current run, for the tests and the panel's diagnostics.
    HistoryDiskStore* disk() const { return disk_.get(); }
    ClipboardMonitor* monitor() const { return monitor_.get(); }
    std::optional<QUuid> runID() const { return runID_; }
    const QSet<QUuid>& linksInFlight() const { return linksInFlight_; }
    const LinkPreviewFetches& linkPreviews() const { return linkPreviews_; }
    std::optional<QString> previewDirectory() const { return previewDirectory_; }
    // The history holds changes that could not be saved when the utility last stopped.
    bool hasUnsavedChanges() const override { return unsavedChanges_; }
    // While stopped, writes the history kept in memory after a failed save; true when nothing
    // is left unsaved. While running the run's own saves write it.
    bool saveUnsavedChanges() override;

Q_SIGNALS:
    void storeChanged();
    void settingsChanged();
    void pausedChanged(bool paused);
    void hotKeyStatusChanged();
    void privateItemsAvailableChanged(bool available);
    void hasOpenedPanelChanged(bool opened);
    // The keyboard layout changed: the same hot keys may now be labelled otherwise.
    void keyLabelsChanged();

private:
    static constexpr qsizetype thumbnailCacheBytes = 8 * 1024 * 1024;

    // Changes the history in place (no copy of ten thousand entries per change), then
    // publishes it and schedules a save.
    template <typename Change>
    auto changeStore(Change&& change) {
        if constexpr (std::is_void_v<decltype(change(store_))>) {
            change(store_);
            storeDidChange();
        } else {
            auto result = change(store_);
            storeDidChange();
            return result;
        }
    }
    void storeDidChange();
    bool hasPrivateItems() const;
    void setPrivateItemsAvailable(bool available);
    // While private entries are unavailable, asks the keyring again for their key.
    void checkPrivateItemsAvailable();
    void setHotKeyStatus(const HotKeyStatus& status);
    void storeHotKey(const std::optional<HotKeyCombo>& combo);
    void applyLimit();
    void stopRun(bool reportSaveFailure);
    // The disk store found its folder gone.
    void historyFolderRemoved();
    // Before a copy goes in: starts the disk store again on a folder made anew, when it found
    // its own gone. False when the history stopped because the folder cannot be made.
    bool reopenRemovedFolder();
    HistoryDiskStore::Services diskServices() const;
    std::unique_ptr<HistoryDiskStore> openStoppedStore(HistoryIndex& loaded);

    // One copy on its way into the history.
    struct PendingCapture {
        quint64 serial = 0;
        QUuid run;
        CapturedPasteboard captured;
        // Once classified and fingerprinted.
        std::optional<ClipboardItem> item;
        // The files written for it, once they are.
        std::optional<QStringList> written;
    };
    // The capture under way, while it is still the one `serial` names.
    PendingCapture* pendingCapture(quint64 serial);
    void prepareCapture();
    void capturePrepared(quint64 serial, const Classification& classification,
                         const QString& fingerprint);
    void writeCaptureFiles();
    void captureFilesWritten(quint64 serial, const std::optional<QStringList>& written,
                             bool keyUnavailable);
    void recordCapture();
    void finishCapture();
    // Removes, on the capture queue, what was written for an entry that was never recorded.
    void discardCaptureFiles(const QUuid& id);
    void readWindowTitle(const QUuid& id, const CapturedPasteboard& captured);
    // A choice whose entries are being read.
    struct PendingChoose {
        QList<QUuid> ids;
        bool paste = false;
        std::optional<SourceApp> target;
        bool concealed = false;
        ChooseHandler done;
    };
    // What the read of the chosen entries made: nothing to write when they could not be read.
    struct ChooseRead {
        std::shared_ptr<const Pasteboard::Prepared> prepared;
        QStringList texts;
        bool keyUnavailable = false;
    };
    void chosenRead(quint64 serial, ChooseRead read);
    std::optional<QList<PasteboardItem>> readPayload(const ClipboardItem& item,
                                                     const QSet<QString>& types);
    // The same, all types with none given, with each list of files read as far as its first
    // file: what shows that file reads its line and not the million after it.
    // `longer`, when given, tells whether a list goes on past what was read.
    std::optional<QList<PasteboardItem>> readFirstFiles(const ClipboardItem& item,
                                                        const std::optional<QSet<QString>>& types,
                                                        bool* longer = nullptr);
    // What the entry opens: its link, or its first file.
    std::optional<QUrl> openTarget(const ClipboardItem& item);
    // Reads the files of a files entry on the choosing queue and hands them to `use` there,
    // with the launcher that any thread may call for them: a list of a million files takes
    // seconds to read, and each of its files is handed to the desktop. Nothing for another
    // kind or a private entry. `ending` tells, between two files, that the feature ends.
    using FilesUse = std::function<void(Launcher& launcher, const QList<QUrl>& urls,
                                        const std::function<bool()>& ending)>;
    void withFilesAway(const ClipboardItem& item, FilesUse use,
                       std::optional<qsizetype> firstFiles = std::nullopt);
    // The payload of the entry's files, read on the choosing queue and handed to `use` there;
    // with `firstFiles`, each list is read only as far as that many files.
    using PayloadUse = std::function<void(const QList<PasteboardItem>& payload,
                                          const std::function<bool()>& ending)>;
    void readFilesAway(const ClipboardItem& item, PayloadUse use,
                       std::optional<qsizetype> firstFiles = std::nullopt);
    // Every file of a list that a preview waits for, read on the choosing queue. `wanted` is
    // false once no preview waits: the read looks at it before it starts and between two
    // files.
    struct PreviewRead {
        std::function<void(PreviewFiles)> whole;
        std::shared_ptr<std::atomic<bool>> wanted;
    };
    void readPreviewAway(const ClipboardItem& item, std::shared_ptr<std::atomic<bool>> wanted);
    // On the main thread: the read of the entry's list ended; nothing when it was given up or
    // failed.
    void previewRead(const QUuid& id, const std::shared_ptr<std::atomic<bool>>& wanted,
                     std::optional<PreviewFiles> files, bool givenUp);
    static void openWithDefaults(Launcher& launcher, const QList<QUrl>& urls,
                                 const std::function<bool()>& ending);
    std::optional<QUrl> writePreview(const QByteArray& bytes, const QString& name,
                                     const QString& extension);
    void removeStalePreviews();

    Preferences& preferences_;
    const ClipboardHistoryEnvironment environment_;
    const FailureHandler onFailure_;
    const PrivateItemCipher cipher_;
    GlobalHotKey hotKey_;
    std::unique_ptr<KeyboardLayoutService::Observation> layoutObservation_;
    std::unique_ptr<WorkQueue> windowTitleQueue_;
    std::unique_ptr<WorkQueue> captureQueue_;
    std::unique_ptr<WorkQueue> chooseQueue_;
    LinkPreviewFetches linkPreviews_;

    bool isRunning_ = false;
    HistoryStore store_;
    ClipboardHistorySettings settings_;
    bool isPaused_ = false;
    HotKeyStatus hotKeyStatus_ = HotKeyStatus::none();
    bool privateItemsAvailable_ = true;
    bool checkingKey_ = false;
    bool hasOpenedPanel_ = false;
    bool unsavedChanges_ = false;

    // Thumbnails read back, up to a bounded number of bytes: a panel scrolled through ten
    // thousand pictures keeps only the last ones it asked for, not all of them.
    QCache<QUuid, QByteArray> thumbnails_{thumbnailCacheBytes};
    QHash<QString, QByteArray> sourceIcons_;
    std::unique_ptr<HistoryDiskStore> disk_;
    std::unique_ptr<ClipboardMonitor> monitor_;
    std::optional<QUuid> runID_;
    std::optional<QString> previewDirectory_;
    // By entry: at most one read of a list is on its way.
    QHash<QUuid, PreviewRead> previewReads_;
    QSet<QUuid> linksInFlight_;
    std::deque<PendingCapture> captures_;
    quint64 captureSerial_ = 0;
    std::map<quint64, PendingChoose> chooses_;
    quint64 chooseSerial_ = 0;
    // Lets work that comes back from the queues find out whether the feature still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
