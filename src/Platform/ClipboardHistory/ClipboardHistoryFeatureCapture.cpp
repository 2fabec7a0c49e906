// Capture into the history, and the window titles and link previews that follow it.
#include "Features/ClipboardHistory/FileURLList.h"
#include "Features/ClipboardHistory/Fingerprint.h"
#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Host/FileSystem.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"
#include "Platform/ClipboardHistory/CipherError.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"

namespace vellomira {

void ClipboardHistoryFeature::capture(const CapturedPasteboard& captured) {
    if (!disk_ || !isRunning_ || !runID_) {
        return;
    }
    PendingCapture pending;
    pending.serial = ++captureSerial_;
    pending.run = *runID_;
    pending.captured = captured;
    captures_.push_back(std::move(pending));
    if (captures_.size() == 1) {
        prepareCapture();
    }
}

ClipboardHistoryFeature::PendingCapture* ClipboardHistoryFeature::pendingCapture(quint64 serial) {
    return !captures_.empty() && captures_.front().serial == serial ? &captures_.front() : nullptr;
}

void ClipboardHistoryFeature::finishCapture() {
    captures_.pop_front();
    if (!captures_.empty()) {
        prepareCapture();
    }
}

void ClipboardHistoryFeature::prepareCapture() {
    const PendingCapture& pending = captures_.front();
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    const std::weak_ptr<int> alive = alive_;
    // The queue gets copies (the representations' bytes are shared, not copied): its work may
    // outlive the feature.
    captureQueue_->async([this, alive, serial = pending.serial, captured = pending.captured,
                          files = hosts.files, images = hosts.images, scheduler = hosts.scheduler] {
        // A feature that ends waits for its queue: a copy of a million files, which takes each
        // step here a second, is given up between them.
        if (alive.expired()) {
            return;
        }
        const std::optional<QString> sourceBundleID =
            captured.source ? captured.source->bundleID : std::nullopt;
        const auto ending = [&alive] { return alive.expired(); };
        const ClassifierInput input = CaptureSupport::classifierInput(
            captured.items, sourceBundleID, *files, *images, ending);
        if (ending()) {
            return;
        }
        const Classification classification = ItemClassifier::classify(input);
        if (ending()) {
            return;
        }
        const QString fingerprint = Fingerprint::of(captured.items, ending);
        if (ending()) {
            return;
        }
        scheduler->post([this, alive, serial, classification, fingerprint] {
            if (alive.lock()) {
                capturePrepared(serial, classification, fingerprint);
            }
        });
    });
}

void ClipboardHistoryFeature::capturePrepared(quint64 serial, const Classification& classification,
                                              const QString& plainFingerprint) {
    PendingCapture* pending = pendingCapture(serial);
    if (pending == nullptr) {
        return;
    }
    if (!disk_ || !isRunning_ || runID_ != pending->run) {
        finishCapture();
        return;
    }
    if (!reopenRemovedFolder()) {
        return;
    }
    const CapturedPasteboard& captured = pending->captured;
    QString fingerprint = plainFingerprint;
    if (captured.isPrivate) {
        try {
            fingerprint = cipher_.keyedFingerprint(fingerprint);
        } catch (const std::exception&) {
            setPrivateItemsAvailable(false);
            finishCapture();
            return;
        }
        // The key, read or made: the entries sealed under it open again.
        setPrivateItemsAvailable(true);
    }

    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = classification.kind;
    fields.detail = classification.detail;
    fields.isPrivate = captured.isPrivate;
    fields.text = classification.text;
    fields.sourceBundleID = captured.source ? captured.source->bundleID : std::nullopt;
    fields.sourceName = captured.source ? captured.source->name : std::nullopt;
    fields.copiedAt = environment_.now();
    fields.fingerprint = fingerprint;
    for (const PasteboardItem& item : captured.items) {
        QStringList types;
        types.reserve(item.size());
        for (const PasteboardRepresentation& representation : item) {
            types.append(representation.type);
            fields.byteCount += FileURLList::payloadBytes(representation);
        }
        fields.pasteboardTypes.append(types);
    }
    pending->item = ClipboardItem::make(std::move(fields));
    recordCapture();
}

void ClipboardHistoryFeature::recordCapture() {
    PendingCapture& pending = captures_.front();
    const ClipboardItem& item = *pending.item;
    bool known = false;
    for (const ClipboardItem& existing : store_.items()) {
        if (existing.fingerprint == item.fingerprint) {
            known = true;
            break;
        }
    }
    if (!known && !pending.written) {
        // The existing item's files serve a known fingerprint; a new one needs its own first.
        writeCaptureFiles();
        return;
    }
    if (pending.written) {
        if (known) {
            // The same content came back meanwhile (an entry restored): its files serve.
            discardCaptureFiles(item.id);
        } else {
            disk_->notePayloadWritten(*pending.written);
        }
    }

    // Recording and the limit are one change of the history, published once.
    QList<QUuid> removed;
    const QUuid id = changeStore([&](HistoryStore& store) {
        const QUuid recorded = store.record(item).id();
        removed = store.enforce(settings_.limit, environment_.now());
        return recorded;
    });
    disk_->deleteItemsOnceSaved(removed);
    if (settings_.playSound) {
        environment_.playSound();
    }
    const CapturedPasteboard captured = pending.captured;
    finishCapture();
    readWindowTitle(id, captured);
    fetchLinkPreview(id);
}

void ClipboardHistoryFeature::writeCaptureFiles() {
    PendingCapture& pending = captures_.front();
    const ClipboardItem& item = *pending.item;
    std::optional<PrivateItemCipher> sealer;
    if (item.isPrivate) {
        // Got here, where the key's creation rule may read the history.
        try {
            sealer = cipher_.sealingNow();
        } catch (const std::exception&) {
            setPrivateItemsAvailable(false);
            finishCapture();
            return;
        }
    }
    const bool wantsThumbnail =
        !item.isPrivate && (item.kind == ItemKind::image || item.kind == ItemKind::screenshot);
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    const std::weak_ptr<int> alive = alive_;
    captureQueue_->async([this, alive, serial = pending.serial, items = pending.captured.items,
                          sealer, wantsThumbnail, directory = disk_->itemDirectory(item.id),
                          thumbnail = disk_->thumbnailPath(item.id), files = hosts.files,
                          images = hosts.images, scheduler = hosts.scheduler] {
        std::optional<QStringList> written;
        bool keyUnavailable = false;
        try {
            written = HistoryDiskStore::writePayload(*files, directory, sealer ? &*sealer : nullptr,
                                                     items);
        } catch (const DiskStoreError& error) {
            keyUnavailable = error.kind() == DiskStoreError::Kind::keyUnavailable;
        } catch (const std::exception&) {
            // The copy is lost; nothing of it stays behind.
        }
        if (written && wantsThumbnail) {
            if (const auto image =
                    CaptureSupport::imageRepresentation(CaptureSupport::flattened(items))) {
                if (const auto png = CaptureSupport::thumbnailPNG(*images, image->data)) {
                    try {
                        HistoryDiskStore::writeFile(*files, *png, thumbnail);
                    } catch (const std::exception&) {
                        // The entry is kept without a thumbnail.
                    }
                }
            }
        }
        scheduler->post(
            [this, alive, serial, written, keyUnavailable, directory, thumbnail, files] {
                if (alive.lock() && pendingCapture(serial) != nullptr) {
                    captureFilesWritten(serial, written, keyUnavailable);
                } else if (written) {
                    // The history stopped meanwhile and no index will name them.
                    files->remove(directory);
                    files->remove(thumbnail);
                }
            });
    });
}

void ClipboardHistoryFeature::captureFilesWritten(quint64 serial,
                                                  const std::optional<QStringList>& written,
                                                  bool keyUnavailable) {
    PendingCapture& pending = *pendingCapture(serial);
    if (!written) {
        if (keyUnavailable) {
            setPrivateItemsAvailable(false);
        }
        finishCapture();
        return;
    }
    pending.written = written;
    // A folder removed while the files were written took them, or they made it anew: the copy
    // goes with what the user cleared.
    if (!disk_ || !isRunning_ || runID_ != pending.run || !disk_->checkFolder()) {
        discardCaptureFiles(pending.item->id);
        finishCapture();
        return;
    }
    recordCapture();
}

void ClipboardHistoryFeature::discardCaptureFiles(const QUuid& id) {
    if (!disk_) {
        return;
    }
    captureQueue_->async([files = environment_.hosts.files, directory = disk_->itemDirectory(id),
                          thumbnail = disk_->thumbnailPath(id)] {
        files->remove(directory);
        files->remove(thumbnail);
    });
}

void ClipboardHistoryFeature::readWindowTitle(const QUuid& id, const CapturedPasteboard& captured) {
    if (captured.isPrivate || !environment_.isAccessibilityTrusted() || !captured.source) {
        return;
    }
    const qint32 processID = captured.source->processID;
    const std::shared_ptr<Scheduler> scheduler = environment_.hosts.scheduler;
    const std::weak_ptr<int> alive = alive_;
    windowTitleQueue_->async(
        [windowTitle = environment_.windowTitle, processID, scheduler, alive, id, this] {
            const std::optional<QString> title = windowTitle(processID);
            if (!title) {
                return;
            }
            scheduler->post([alive, id, title, this] {
                if (alive.lock()) {
                    changeStore([&](HistoryStore& store) { store.setWindowTitle(title, id); });
                }
            });
        });
}

void ClipboardHistoryFeature::fetchLinkPreview(const QUuid& id) {
    if (!settings_.fetchLinkTitles) {
        return;
    }
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->kind != ItemKind::link || item->isPrivate || item->linkTitle) {
        return;
    }
    const QUrl url(item->text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !LinkPreview::allowsURL(url) || linksInFlight_.contains(id) || !runID_) {
        return;
    }
    linksInFlight_.insert(id);
    linkPreviews_.fetch({id, url, *runID_});
}

void ClipboardHistoryFeature::finishLinkPreview(const std::optional<LinkPreview::Page>& page,
                                                const QUuid& id, const QUuid& run) {
    if (!isRunning_ || runID_ != run || !disk_) {
        return;
    }
    linksInFlight_.remove(id);
    if (!page) {
        return;
    }
    const std::optional<ClipboardItem> item = store_.item(id);
    if (!item || item->isPrivate) {
        return;
    }
    if (page->title) {
        changeStore([&](HistoryStore& store) { store.setLinkTitle(page->title, id); });
    }
    if (page->icon) {
        const std::optional<QByteArray> png =
            CaptureSupport::thumbnailPNG(*environment_.hosts.images, *page->icon);
        if (!png) {
            return;
        }
        try {
            disk_->writeFile(*png, disk_->thumbnailPath(id));
        } catch (const std::exception&) {
            // The title, if any, is already kept.
        }
        thumbnails_.remove(id);
    }
}

} // namespace vellomira
