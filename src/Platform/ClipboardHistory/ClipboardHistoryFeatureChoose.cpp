// Choosing entries: back to the pasteboard, and pasted into the application in front.
#include "Host/Applications.h"
#include "Platform/ClipboardHistory/CaptureSupport.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/ClipboardMonitor.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Platform/ClipboardHistory/PasteBack.h"
#include "Platform/ClipboardHistory/PasteboardWriter.h"

namespace vellomira {

QStringList ClipboardHistoryFeature::plainTexts(const QList<QList<PasteboardItem>>& payloads) {
    QStringList result;
    for (const QList<PasteboardItem>& payload : payloads) {
        const QStringList texts = CaptureSupport::texts(payload, PasteboardWriter::plainTextType);
        if (!texts.isEmpty()) {
            result.append(texts.join(QLatin1Char('\n')));
            continue;
        }
        const QList<QUrl> urls = CaptureSupport::fileURLs(payload);
        if (!urls.isEmpty()) {
            QStringList paths;
            for (const QUrl& url : urls) {
                paths.append(url.toLocalFile());
            }
            result.append(paths.join(QLatin1Char('\n')));
        }
    }
    return result;
}

namespace {

PasteBack pasteBackOver(const ClipboardHistoryHosts& hosts) {
    return PasteBack(PasteBack::Services{hosts.applications, hosts.clock, hosts.scheduler,
                                         hosts.keyPoster, hosts.keyboardLayout,
                                         hosts.primarySelection});
}

PasteBack::Target pasteTarget(const SourceApp& target) {
    return PasteBack::Target{target.processID, target.window};
}

} // namespace

std::optional<PasteKeystroke>
ClipboardHistoryFeature::pasteKeystroke(const SourceApp& target) const {
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    if (!hosts.applications || hosts.applications->isTerminated(target.processID)) {
        return std::nullopt;
    }
    return pasteBackOver(hosts).keystroke(pasteTarget(target));
}

void ClipboardHistoryFeature::choose(const QList<QUuid>& ids, bool plain, bool paste,
                                     const std::optional<SourceApp>& target, ChooseHandler done) {
    if (!isRunning_ || !disk_ || ids.isEmpty()) {
        done(ChooseOutcome::failed);
        return;
    }
    // Marking used takes each entry once, and an entry picked twice is written once.
    QList<QUuid> unique;
    QSet<QUuid> seen;
    for (const QUuid& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    QList<ClipboardItem> entries;
    for (const QUuid& id : std::as_const(unique)) {
        std::optional<ClipboardItem> item = store_.item(id);
        if (!item) {
            done(ChooseOutcome::failed);
            return;
        }
        entries.append(std::move(*item));
    }

    QList<QList<PasteboardItem>> payloads;
    for (const ClipboardItem& entry : std::as_const(entries)) {
        try {
            payloads.append(disk_->readItem(entry));
        } catch (const DiskStoreError& error) {
            if (error.kind() == DiskStoreError::Kind::keyUnavailable) {
                setPrivateItemsAvailable(false);
            }
            done(ChooseOutcome::failed);
            return;
        } catch (const std::exception&) {
            done(ChooseOutcome::failed);
            return;
        }
        if (entry.isPrivate) {
            // Opened with its key: the keyring answers.
            setPrivateItemsAvailable(true);
        }
    }

    PasteboardWriter writer(environment_.pasteboard, environment_.sourceIdentifier);
    const QStringList texts = plainTexts(payloads);
    bool writePlain = plain;
    if (!plain && entries.size() > 1) {
        writePlain = true;
        for (const ClipboardItem& entry : std::as_const(entries)) {
            bool hasText = false;
            bool hasFile = false;
            for (const QStringList& types : entry.pasteboardTypes) {
                hasText = hasText || types.contains(PasteboardWriter::plainTextType);
                hasFile = hasFile || types.contains(PasteboardWriter::fileURLType);
            }
            if (!hasText || hasFile) {
                writePlain = false;
                break;
            }
        }
    }
    bool concealed = false;
    for (const ClipboardItem& entry : std::as_const(entries)) {
        concealed = concealed || entry.isPrivate;
    }
    std::optional<qint64> changeCount;
    if (writePlain && !texts.isEmpty()) {
        changeCount = writer.writePlain(texts, concealed);
    } else {
        QList<PasteboardItem> all;
        for (const QList<PasteboardItem>& payload : std::as_const(payloads)) {
            all.append(payload);
        }
        changeCount = writer.write(all, concealed);
    }
    if (!changeCount) {
        done(ChooseOutcome::failed);
        return;
    }
    if (monitor_) {
        monitor_->lastChangeCount = *changeCount;
    }
    changeStore([&](HistoryStore& store) {
        store.markUsed(unique, environment_.now(), settings_.promoteOnUse);
    });

    if (!paste) {
        done(ChooseOutcome::copied);
        return;
    }
    const ClipboardHistoryHosts& hosts = environment_.hosts;
    if (!environment_.isAccessibilityTrusted() || !target ||
        hosts.applications->isTerminated(target->processID)) {
        done(ChooseOutcome::copiedWithoutPaste);
        return;
    }
    // What a window that pastes the primary selection gets: the text a plain write holds.
    const std::optional<QString> text =
        texts.isEmpty() ? std::nullopt : std::optional<QString>(texts.join(QLatin1Char('\n')));
    pasteBackOver(hosts).paste(
        pasteTarget(*target), text, concealed, [done = std::move(done)](bool pasted) {
            done(pasted ? ChooseOutcome::pasted : ChooseOutcome::copiedWithoutPaste);
        });
}

} // namespace vellomira
