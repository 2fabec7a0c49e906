// Capture into the history, and the window titles and link previews that follow it.
#include "Features/ClipboardHistory/Fingerprint.h"
#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"
#include "Platform/ClipboardHistory/CipherError.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"

namespace vellomira {

void ClipboardHistoryFeature::capture(const CapturedPasteboard& captured) {
    if (!disk_ || !isRunning_) {
        return;
    }
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    const std::optional<QString> sourceBundleID =
        captured.source ? captured.source->bundleID : std::nullopt;
    const Classification classification = ItemClassifier::classify(CaptureSupport::classifierInput(
        captured.items, sourceBundleID, *hosts.files, *hosts.images));

    QString fingerprint = Fingerprint::of(captured.items);
    if (captured.isPrivate) {
        try {
            fingerprint = cipher_.keyedFingerprint(fingerprint);
        } catch (const std::exception&) {
            setPrivateItemsAvailable(false);
            return;
        }
    }

    ClipboardItem::Fields fields;
    fields.id = QUuid::createUuid();
    fields.kind = classification.kind;
    fields.detail = classification.detail;
    fields.isPrivate = captured.isPrivate;
    fields.text = classification.text;
    fields.sourceBundleID = sourceBundleID;
    fields.sourceName = captured.source ? captured.source->name : std::nullopt;
    fields.copiedAt = environment_.now();
    fields.fingerprint = fingerprint;
    for (const PasteboardItem& item : captured.items) {
        QStringList types;
        types.reserve(item.size());
        for (const PasteboardRepresentation& representation : item) {
            types.append(representation.type);
            fields.byteCount += representation.data.size();
        }
        fields.pasteboardTypes.append(types);
    }
    const ClipboardItem item = ClipboardItem::make(std::move(fields));

    bool known = false;
    for (const ClipboardItem& existing : store_.items()) {
        if (existing.fingerprint == item.fingerprint) {
            known = true;
            break;
        }
    }
    if (!known) {
        try {
            disk_->writeItem(item, captured.items);
        } catch (const DiskStoreError& error) {
            if (error.kind() == DiskStoreError::Kind::keyUnavailable) {
                setPrivateItemsAvailable(false);
            }
            return;
        } catch (const std::exception&) {
            return;
        }
        if (!item.isPrivate &&
            (item.kind == ItemKind::image || item.kind == ItemKind::screenshot)) {
            if (const auto image = CaptureSupport::imageRepresentation(
                    CaptureSupport::flattened(captured.items))) {
                if (const auto png = CaptureSupport::thumbnailPNG(*hosts.images, image->data)) {
                    try {
                        disk_->writeFile(*png, disk_->thumbnailPath(item.id));
                    } catch (const std::exception&) {
                        // The entry is kept without a thumbnail.
                    }
                }
            }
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
    readWindowTitle(id, captured);
    fetchLinkPreview(id);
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
